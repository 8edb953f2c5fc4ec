// Money and quantities in the es-ES style: decimal comma, a dot between groups of three integer
// digits, and no grouping below five integer digits (1234,5 but 12.345,5). Written out by hand
// because web views disagree on the "minimum grouping digits" rule of es-ES.

import { fixedDigits, moneyOf } from "./decimal";

const EMPTY = "—";

type Numeric = number | string | null | undefined;

function numericValue(value: Numeric): number | null | undefined {
  if (value === null || value === undefined) return undefined;
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (value.trim() === "") return undefined;
  const parsed = Number(value.trim());
  return Number.isFinite(parsed) ? parsed : null;
}

function groupThousands(integerDigits: string): string {
  if (integerDigits.length < 5) return integerDigits;
  return integerDigits.replace(/\B(?=(\d{3})+(?!\d))/g, ".");
}

// The digits are worked out from the figure as written rather than by a number format: the first
// number format of a run sets up the engine's number formatting, several milliseconds on the first
// screen of a fresh web view. Figures without digits (NaN, infinities) keep the format's text.
function plainNumber(value: number, minimum: number, maximum: number): string {
  if (!Number.isFinite(value)) return String(value);
  const digits = fixedDigits(value, maximum);
  const point = digits.indexOf(".");
  if (point < 0) return digits;
  let end = digits.length;
  while (end > point + 1 + minimum && digits[end - 1] === "0") end -= 1;
  return digits.slice(0, end === point + 1 ? point : end);
}

export function formatSpanishNumber(
  value: number,
  minimumFractionDigits: number,
  maximumFractionDigits: number,
): string {
  const plain = plainNumber(value, minimumFractionDigits, maximumFractionDigits);
  const negative = plain.startsWith("-");
  const [integerPart, fraction] = (negative ? plain.slice(1) : plain).split(".");
  const body = groupThousands(integerPart) + (fraction ? `,${fraction}` : "");
  // A value that rounds to zero carries no sign: "-0,00" would read as a debt.
  return negative && /[1-9]/.test(body) ? `-${body}` : body;
}

function formatWith(value: Numeric, render: (n: number) => string): string {
  const number = numericValue(value);
  if (number === undefined) return EMPTY;
  if (number === null) return String(value);
  return render(number);
}

export function formatMoney(value: Numeric): string {
  return formatWith(value, (n) => `${formatSpanishNumber(moneyOf(n), 2, 2)}cup`);
}

export function formatQuantity(value: Numeric): string {
  return formatWith(value, (n) => formatSpanishNumber(n, 0, 3));
}
