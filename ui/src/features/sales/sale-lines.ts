import type { PickerOption, ProductUnit, UnitPickerEntry } from "@/lib/contract";
import { decimalText, isBlank, moneyOf, moneySum, parseDecimal } from "@/lib/decimal";
import { limitsProblem, QUANTITY_LIMITS } from "@/lib/number-limits";
import { unitPriceOf } from "@/lib/sale-pricing";

export interface SaleLine {
  key: number;
  product: PickerOption | null;
  quantity: string;
  units: UnitPickerEntry[];
  unit: number | null;
  salePrice: number | null;
  bulkPrice: number | null;
  // The product's prices and units have been read for the current product choice.
  loaded: boolean;
}

export interface StockShortage {
  product_id: number;
  nombre: string;
  solicitado: number;
  disponible: number;
}

export interface SaleItem {
  product_id: number;
  cantidad: number;
  unit_id?: number;
}

export function emptyLine(key: number): SaleLine {
  return {
    key,
    product: null,
    quantity: "",
    units: [],
    unit: null,
    salePrice: null,
    bulkPrice: null,
    loaded: false,
  };
}

export function pickerEntries(units: readonly ProductUnit[]): UnitPickerEntry[] {
  return units.map((u) => ({
    unit_id: u.unit_id,
    unit_name: u.unit?.name ?? null,
    factor_to_base: u.factor_to_base,
    is_base: u.is_base,
  }));
}

export function baseUnitId(units: readonly UnitPickerEntry[]): number | null {
  return units.find((u) => u.is_base)?.unit_id ?? null;
}

function chosenUnit(line: SaleLine): UnitPickerEntry | null {
  return line.units.find((u) => u.unit_id === line.unit) ?? null;
}

export function unitPrice(line: SaleLine): number | null {
  return unitPriceOf(line, line.unit);
}

export function lineQuantity(line: SaleLine): number | null {
  return parseDecimal(line.quantity);
}

// A quantity the server would refuse is neither previewed nor charged.
function quantityProblem(line: SaleLine): string | null {
  return limitsProblem(line.quantity, QUANTITY_LIMITS, "La cantidad");
}

export function subtotal(line: SaleLine): number | null {
  const price = unitPrice(line);
  const quantity = lineQuantity(line);
  if (price === null || quantity === null || quantityProblem(line) !== null) return null;
  return moneyOf(price, quantity);
}

export function unitName(line: SaleLine): string {
  return chosenUnit(line)?.unit_name || "unidad";
}

export function saleTotal(lines: readonly SaleLine[]): { total: number; complete: boolean } {
  const parts: number[] = [];
  let complete = true;
  for (const line of lines) {
    const part = subtotal(line);
    if (part !== null) parts.push(part);
    else if (line.product && (lineQuantity(line) ?? 0) > 0) complete = false;
  }
  return { total: moneySum(parts), complete };
}

// Lines that take part in the sale: a product and something typed as quantity.
export function saleLines(lines: readonly SaleLine[]): SaleLine[] {
  return lines.filter((line) => line.product && !isBlank(line.quantity));
}

// Why a taking-part line cannot be sold as it stands, or null.
export function lineProblem(line: SaleLine): string | null {
  const quantity = lineQuantity(line);
  if (quantity === null) return "Escribe la cantidad como número, por ejemplo 1,5.";
  if (quantity <= 0) return "La cantidad debe ser mayor que 0.";
  const beyondLimits = quantityProblem(line);
  if (beyondLimits) return beyondLimits;
  if (line.loaded && line.salePrice === null) return "Este producto no tiene precio de venta.";
  if (line.unit !== null && !chosenUnit(line)) {
    return "Espera a que se carguen las unidades del producto.";
  }
  return null;
}

export function saleItem(line: SaleLine): SaleItem {
  const item: SaleItem = {
    product_id: line.product?.id ?? 0,
    cantidad: lineQuantity(line) ?? 0,
  };
  if (line.unit !== null) item.unit_id = line.unit;
  return item;
}

function isShortage(value: unknown): value is StockShortage {
  if (typeof value !== "object" || value === null) return false;
  const record = value as Record<string, unknown>;
  return typeof record.product_id === "number";
}

export function readShortages(values: readonly unknown[] | undefined): StockShortage[] {
  return (values ?? []).filter(isShortage);
}

export function shortageFor(
  line: SaleLine,
  shortages: readonly StockShortage[],
): StockShortage | null {
  return shortages.find((s) => s.product_id === line.product?.id) ?? null;
}

// A product found by a scanned or typed code, with what its line needs from the cache.
export interface ScannedProduct {
  product: PickerOption;
  salePrice: number | null;
  bulkPrice: number | null;
  units: UnitPickerEntry[];
}

// One more of what the line holds; a quantity that is not a number starts again at 1.
function plusOne(quantity: string): string {
  const held = parseDecimal(quantity);
  if (held === null) return "1";
  return decimalText(Math.round((held + 1) * 1000) / 1000);
}

// The lines after a scan: the product goes into the last line when it holds no product yet
// (with the quantity typed there, else 1), else adds 1 to the line that sells it in its base
// unit, else takes a new line of 1 in its base unit. `newKey` is asked only for a new line.
export function withScannedProduct(
  lines: readonly SaleLine[],
  scanned: ScannedProduct,
  newKey: () => number,
): SaleLine[] {
  const base = baseUnitId(scanned.units);
  const filled = (key: number, quantity: string): SaleLine => ({
    ...emptyLine(key),
    product: scanned.product,
    quantity,
    units: scanned.units,
    unit: base,
    salePrice: scanned.salePrice,
    bulkPrice: scanned.bulkPrice,
    loaded: true,
  });
  const last = lines.at(-1);
  if (last && last.product === null) {
    return [...lines.slice(0, -1), filled(last.key, isBlank(last.quantity) ? "1" : last.quantity)];
  }
  const same = lines.find((line) => line.product?.id === scanned.product.id && line.unit === base);
  if (same) {
    return lines.map((line) =>
      line === same ? { ...line, quantity: plusOne(line.quantity) } : line,
    );
  }
  return [...lines, filled(newKey(), "1")];
}

// What a scanner types, or a SKU such as "P-42": one word holding a digit. Names ("Arroz")
// that match no code fall back to the search's own choice.
export function looksLikeCode(text: string): boolean {
  return /^\S*\d\S*$/.test(text);
}
