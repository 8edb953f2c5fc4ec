import { parseDecimal } from "./decimal";
import { formatQuantity } from "./format";

// The limits tarvik-server applies to each kind of figure, so that a figure it would refuse is
// refused under its field before anything is sent. Money keeps cents only: a third decimal would
// be charged rounded, not as typed.
export interface NumberLimits {
  min: number;
  max: number;
  decimals?: number;
}

// A quantity moved, sold or added.
export const QUANTITY_LIMITS: NumberLimits = { min: 0.001, max: 1e9, decimals: 3 };
// A stock, a minimum or a reorder quantity.
export const LEVEL_LIMITS: NumberLimits = { min: 0, max: 1e9, decimals: 3 };
export const MONEY_LIMITS: NumberLimits = { min: 0, max: 1e9, decimals: 2 };
export const FACTOR_LIMITS: NumberLimits = { min: 0.001, max: 1e6 };

function decimalsOf(text: string): number {
  const fraction = text.trim().replace(",", ".").split(".")[1] ?? "";
  return fraction.replace(/0+$/, "").length;
}

// Why the typed figure would be refused, in Spanish, or null. `subject` begins the sentence
// where the field's label is not beside the message ("La cantidad").
export function limitsProblem(text: string, limits: NumberLimits, subject?: string): string | null {
  const value = parseDecimal(text);
  const sentence = (rest: string) =>
    subject ? `${subject} ${rest}` : rest.charAt(0).toUpperCase() + rest.slice(1);
  if (value === null) return "Escribe un número, por ejemplo 1,5.";
  if (value < limits.min) return sentence(`debe ser como mínimo ${formatQuantity(limits.min)}.`);
  if (value > limits.max) return sentence(`no puede ser mayor que ${formatQuantity(limits.max)}.`);
  if (limits.decimals !== undefined && decimalsOf(text) > limits.decimals) {
    return sentence(`admite como máximo ${limits.decimals} decimales.`);
  }
  return null;
}
