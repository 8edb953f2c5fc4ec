// Every number typed into a form passes through here. People here write decimals with a comma,
// so the first comma reads as the decimal point: "1,5" is 1.5, never 15.
const DECIMAL = /^[+-]?(\d+(\.\d*)?|\.\d+)$/;

// The number in `text`, or null when the text is empty or not a plain decimal number.
export function parseDecimal(text: string): number | null {
  const plain = text.trim().replace(",", ".");
  if (!DECIMAL.test(plain)) return null;
  const value = Number(plain);
  return Number.isFinite(value) ? value : null;
}

export function isBlank(text: string): boolean {
  return text.trim() === "";
}

// How a stored number is shown in a field: with the decimal comma people type, and every digit,
// so that saving it unchanged keeps it.
export function decimalText(value: number | null | undefined): string {
  return value === null || value === undefined ? "" : String(value).replace(".", ",");
}
