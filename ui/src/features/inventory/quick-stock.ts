import type { ServerProduct, StockItem, UnitPickerEntry } from "@/lib/contract";
import { isBlank, parseDecimal } from "@/lib/decimal";
import { LEVEL_LIMITS, limitsProblem } from "@/lib/number-limits";

export type StockMode = "add" | "set";

// Stock figures keep three decimals: multiply by 1000, round half up, divide.
export function roundQuantity(value: number): number {
  return Math.round(value * 1000) / 1000;
}

// A figure as the preview writes it: a point, no grouping, without the float noise of a product
// such as 0.1 × 3.
export function plainNumber(value: number): string {
  return String(Number(value.toPrecision(12)));
}

export function unitFactor(units: readonly UnitPickerEntry[], unitId: number | null): number {
  return units.find((unit) => unit.unit_id === unitId)?.factor_to_base ?? 1;
}

// The unit that stays chosen when a product's units arrive: the chosen one if the product has
// it, else its base unit, else its first.
export function keptUnit(units: readonly UnitPickerEntry[], chosen: number | null): number | null {
  if (chosen !== null && units.some((unit) => unit.unit_id === chosen)) return chosen;
  return (units.find((unit) => unit.is_base) ?? units[0])?.unit_id ?? null;
}

export interface StockEntry {
  entered: number;
  // The entered quantity in base units.
  inBase: number;
  // The new total the server will hold.
  result: number;
}

// Why the typed quantity cannot be sent as it stands, or null.
export function quantityProblem(text: string): string | null {
  if (isBlank(text)) return "Escribe la cantidad.";
  return limitsProblem(text, LEVEL_LIMITS);
}

export const TOTAL_TOO_LARGE = "El total no puede ser mayor que 1.000.000.000.";

// What the typed quantity makes of the stock, or null when it has a problem or makes a total
// the server would refuse.
export function stockEntry(
  text: string,
  mode: StockMode,
  factor: number,
  current: number | null,
): StockEntry | null {
  const entered = parseDecimal(text);
  if (entered === null || quantityProblem(text) !== null) return null;
  const inBase = entered * factor;
  const result = roundQuantity(mode === "add" ? (current ?? 0) + inBase : inBase);
  if (!Number.isFinite(inBase) || !(result <= LEVEL_LIMITS.max)) return null;
  return { entered, inBase, result };
}

export function previewLines(
  entry: StockEntry,
  mode: StockMode,
  factor: number,
  unitName: string | null | undefined,
  current: number | null,
): string[] {
  const lines: string[] = [];
  if (factor !== 1) {
    lines.push(
      `${plainNumber(entry.entered)} × ${unitName || "unidad"} (×${plainNumber(factor)}) = ${plainNumber(entry.inBase)}`,
    );
  }
  lines.push(
    mode === "add"
      ? `${plainNumber(current ?? 0)} + ${plainNumber(entry.inBase)} = ${plainNumber(entry.result)}`
      : `El total quedará en ${plainNumber(entry.result)}`,
  );
  return lines;
}

// An add carries what it adds, so that the core applies it to the server's figure when it is
// sent; a correction carries the counted total alone.
export function quickStockPayload(warehouseId: number, mode: StockMode, entry: StockEntry) {
  const payload: Record<string, number> = { warehouse_id: warehouseId, cantidad: entry.result };
  if (mode === "add") payload.incremento = roundQuantity(entry.inBase);
  return payload;
}

// The product's stock in the warehouse as the server answers it: the warehouse's entry, else the
// product's own figure, else 0.
export function serverQuantity(product: ServerProduct, warehouseId: number): number {
  const entry = product.stocks?.find((stock) => stock.warehouse_id === warehouseId);
  return entry?.quantity ?? product.quantity ?? 0;
}

export function serverUnits(product: ServerProduct): UnitPickerEntry[] {
  return product.units.map((unit) => ({
    unit_id: unit.unit_id,
    unit_name: unit.unit?.name ?? null,
    factor_to_base: unit.factor_to_base,
    is_base: unit.is_base,
  }));
}

// The cached figure, 0 without a cached row; null when the row holds no finite number.
export function cachedQuantity(item: StockItem | null): number | null {
  if (!item) return 0;
  const value = Number(item.quantity_base);
  return Number.isFinite(value) ? value : null;
}

// The id the local cache gives a product's stock in a warehouse.
export function stockItemId(productId: number, warehouseId: number): number {
  return productId * 1_000_000 + warehouseId;
}
