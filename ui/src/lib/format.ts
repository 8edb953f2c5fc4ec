// Money and quantities in the es-ES style: decimal comma, a dot between groups of three integer
// digits, and no grouping below five integer digits (1234,5 but 12.345,5). Written out by hand
// because web views disagree on the "minimum grouping digits" rule of es-ES.

import { moneyOf } from "./decimal";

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

// Making a number format costs about a hundred times as much as using one, and a long table
// formats thousands of cells: one format per number of decimals is kept.
const plainFormats = new Map<string, Intl.NumberFormat>();

function plainFormat(minimumFractionDigits: number, maximumFractionDigits: number) {
  const key = `${minimumFractionDigits}-${maximumFractionDigits}`;
  let format = plainFormats.get(key);
  if (!format) {
    format = new Intl.NumberFormat("en-US", {
      minimumFractionDigits,
      maximumFractionDigits,
      useGrouping: false,
    });
    plainFormats.set(key, format);
  }
  return format;
}

export function formatSpanishNumber(
  value: number,
  minimumFractionDigits: number,
  maximumFractionDigits: number,
): string {
  const plain = plainFormat(minimumFractionDigits, maximumFractionDigits).format(value);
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
