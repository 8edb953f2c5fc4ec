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

// Money is worked out on the figures as written, not on their nearest doubles: 0,95 × 1,5 is
// 1,425 and rounds half up to 1,43, where the doubles give 1,4249999999999998 and 1,42.
interface Exact {
  digits: bigint;
  scale: number; // the value is digits / 10^scale
}

function exactOf(value: number): Exact {
  // String() writes the shortest text that reads back as the same double: 0.95, not its binary
  // expansion; very large and very small figures come with an exponent.
  const [mantissa, exponentText] = String(value).split("e");
  const negative = mantissa.startsWith("-");
  const [whole, fraction = ""] = (negative ? mantissa.slice(1) : mantissa).split(".");
  let digits = BigInt(whole + fraction);
  let scale = fraction.length - Number(exponentText ?? 0);
  if (scale < 0) {
    digits *= 10n ** BigInt(-scale);
    scale = 0;
  }
  return { digits: negative ? -digits : digits, scale };
}

function aligned(value: Exact, scale: number): bigint {
  return value.digits * 10n ** BigInt(scale - value.scale);
}

// Halves away from zero, as the server rounds: 1,425 gives 1,43 and -1,425 gives -1,43.
function roundedTo(value: Exact, places: number): Exact {
  if (value.scale <= places) return value;
  const divisor = 10n ** BigInt(value.scale - places);
  const magnitude = value.digits < 0n ? -value.digits : value.digits;
  const rounded = (2n * magnitude + divisor) / (2n * divisor);
  return { digits: value.digits < 0n ? -rounded : rounded, scale: places };
}

// The figure as written, halves away from zero at `places` decimals, in plain digits with exactly
// that many decimals ("-1234.50"): the digits an en-US number format without grouping writes,
// which rounds the shortest text of the double too. Only for finite figures.
export function fixedDigits(value: number, places: number): string {
  const { digits, scale } = roundedTo(exactOf(value), places);
  const magnitude = (digits < 0n ? -digits : digits) * 10n ** BigInt(places - scale);
  const text = magnitude.toString().padStart(places + 1, "0");
  const whole = text.slice(0, text.length - places);
  const sign = digits < 0n ? "-" : "";
  return places === 0 ? sign + whole : `${sign}${whole}.${text.slice(whole.length)}`;
}

function numberOf(value: Exact): number {
  const result = Number(`${value.digits}e-${value.scale}`);
  return result === 0 ? 0 : result;
}

function productOf(factors: readonly number[]): Exact {
  return factors
    .map(exactOf)
    .reduce((a, b) => ({ digits: a.digits * b.digits, scale: a.scale + b.scale }), {
      digits: 1n,
      scale: 0,
    });
}

// The exact product of the figures, as the nearest double: a price per unit of a box is the
// price per base unit times the box's factor, to the last digit.
export function exactProduct(...factors: number[]): number {
  return numberOf(productOf(factors));
}

// An amount of money from the figures that make it (a price and a quantity …): their exact
// product, half up at cents. A single figure is just rounded to cents.
export function moneyOf(...factors: number[]): number {
  return numberOf(roundedTo(productOf(factors), 2));
}

// The exact sum of amounts, half up at cents.
export function moneySum(amounts: readonly number[]): number {
  const exact = amounts.map(exactOf);
  const scale = Math.max(0, ...exact.map((a) => a.scale));
  const digits = exact.reduce((sum, a) => sum + aligned(a, scale), 0n);
  return numberOf(roundedTo({ digits, scale }, 2));
}
