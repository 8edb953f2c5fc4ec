// The list screens keep their search text under "q" and their page under "page" in the address.

export function pageFromQuery(value: string | null): number {
  const page = Number.parseInt(value ?? "", 10);
  return Number.isFinite(page) && page > 0 ? page : 1;
}

export function lastPage(total: number, perPage: number): number {
  return Math.max(1, Math.ceil(total / perPage));
}

// A copy of `query` with `key` set to `value`, or removed when `value` is null or empty.
export function withQueryKey(
  query: URLSearchParams,
  key: string,
  value: string | null,
): URLSearchParams {
  const next = new URLSearchParams(query);
  if (value === null || value === "") next.delete(key);
  else next.set(key, value);
  return next;
}

export function searchPart(query: URLSearchParams): string {
  const text = query.toString();
  return text ? `?${text}` : "";
}
