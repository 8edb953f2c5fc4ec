// Reading a queued operation's payload, which the screens did not necessarily write and an older
// version of the program may have queued: a field of the wrong kind reads as absent.

export type Payload = Record<string, unknown>;

// A figure written as a number or as the text of one.
export function numberOf(value: unknown): number | null {
  const number = typeof value === "string" ? Number(value) : value;
  return typeof number === "number" && Number.isFinite(number) ? number : null;
}

// A record's id: a positive whole number.
export function idOf(value: unknown): number | null {
  const id = numberOf(value);
  return id !== null && Number.isInteger(id) && id > 0 ? id : null;
}
