import { useMutation } from "@tanstack/react-query";
import { invoke } from "@/lib/transport";
import type { Unit } from "@/lib/contract";
import { isBlank, parseDecimal } from "@/lib/decimal";
import { limitsProblem, MONEY_LIMITS } from "@/lib/number-limits";
import { isApiError } from "@/lib/failure";
import type { SaveOutcome } from "@/lib/form";
import { writeOrQueue } from "@/lib/outbox-mutation";

export const PRODUCT_FIELD_SOURCES = {
  name: ["name", "nombre"],
  salePrice: ["sale_price", "precio_venta"],
  bulkPrice: ["bulk_price", "precio_por_cantidad"],
  purchasePrice: ["purchase_price", "precio_compra"],
  barcode: ["barcode", "codigo_barras"],
};

export const FIRST_PRODUCT_NEEDS_CONNECTION =
  "Necesitas conexión para crear el primer producto del negocio.";

export interface ProductValues {
  name: string;
  salePrice: string;
  bulkPrice: string;
  purchasePrice: string;
  barcode: string;
}

export type PriceField = "salePrice" | "purchasePrice" | "bulkPrice";

export interface Prices {
  sale: number;
  // null: not entered (0 on create, left as the server has it on edit).
  purchase: number | null;
  bulk: number | null;
}

const PRICE_MESSAGES: Record<PriceField, string> = {
  salePrice: "Indica un precio de venta válido.",
  purchasePrice: "Indica un precio de compra válido.",
  bulkPrice: "Indica un precio por cantidad válido.",
};

function validPrice(value: number | null): value is number {
  return value !== null && value >= 0;
}

// The three prices, checked in the order sale, purchase, bulk; the first refused one stops.
export function readPrices(
  values: ProductValues,
): { prices: Prices } | { field: PriceField; message: string } {
  const sale = parseDecimal(values.salePrice);
  if (!validPrice(sale)) return { field: "salePrice", message: PRICE_MESSAGES.salePrice };
  const purchase = isBlank(values.purchasePrice) ? null : parseDecimal(values.purchasePrice);
  if (!isBlank(values.purchasePrice) && !validPrice(purchase)) {
    return { field: "purchasePrice", message: PRICE_MESSAGES.purchasePrice };
  }
  const bulk = isBlank(values.bulkPrice) ? null : parseDecimal(values.bulkPrice);
  if (!isBlank(values.bulkPrice) && !validPrice(bulk)) {
    return { field: "bulkPrice", message: PRICE_MESSAGES.bulkPrice };
  }
  for (const field of ["salePrice", "purchasePrice", "bulkPrice"] as const) {
    const problem = isBlank(values[field]) ? null : limitsProblem(values[field], MONEY_LIMITS);
    if (problem) return { field, message: problem };
  }
  return { prices: { sale, purchase, bulk } };
}

// The barcode typed, and the one the product had: a server that does not know barcodes never
// receives the field unless someone fills it or empties one it gave.
export interface BarcodeChange {
  typed: string;
  had: string | null;
}

function barcodeFields({ typed, had }: BarcodeChange): Record<string, unknown> {
  const code = typed.trim();
  if (code) return { codigo_barras: code };
  return had ? { codigo_barras: null } : {};
}

export function updateBody(
  name: string,
  prices: Prices,
  barcode: BarcodeChange = { typed: "", had: null },
): Record<string, unknown> {
  const body: Record<string, unknown> = {
    nombre: name,
    precio_venta: prices.sale,
    precio_por_cantidad: prices.bulk,
    ...barcodeFields(barcode),
  };
  if (prices.purchase !== null) body.precio_compra = prices.purchase;
  return body;
}

export function createBody(name: string, prices: Prices, baseUnitId: number, barcode = "") {
  return {
    nombre: name,
    precio_venta: prices.sale,
    precio_compra: prices.purchase ?? 0,
    precio_por_cantidad: prices.bulk,
    base_unit_id: baseUnitId,
    ...barcodeFields({ typed: barcode, had: null }),
  };
}

// Offline the base unit is the first company unit read at opening whose factor is 1 (a unit
// without a factor counts as 1).
export function offlineBaseUnit(units: readonly Unit[]): Unit | null {
  return units.find((unit) => (unit.factor ?? 1) === 1) ?? null;
}

// The form cannot create offline without a base unit; it says so under the name.
export class NeedsConnection extends Error {}

export async function saveProduct({
  productId,
  name,
  prices,
  barcode,
  online,
  companyUnits,
}: {
  productId: number | null;
  name: string;
  prices: Prices;
  barcode: BarcodeChange;
  online: boolean;
  companyUnits: readonly Unit[];
}): Promise<SaveOutcome> {
  if (productId !== null) {
    const { queued } = await writeOrQueue(
      {
        type: "product.update",
        ids: { id: productId },
        payload: updateBody(name, prices, barcode),
      },
      online,
    );
    return {
      queued,
      text: queued ? "Cambio guardado. Se sincronizará al reconectar." : "Producto actualizado.",
    };
  }
  const base = (online ? await reachableBaseUnit() : null) ?? offlineBaseUnit(companyUnits);
  if (!base) throw new NeedsConnection(FIRST_PRODUCT_NEEDS_CONNECTION);
  const { queued } = await writeOrQueue(
    { type: "product.create", payload: createBody(name, prices, base.id, barcode.typed) },
    online,
  );
  return queued
    ? { queued, text: "Producto encolado. Se creará al reconectar." }
    : { queued, text: "Producto creado." };
}

// Online, the company's base unit, made when it has none; null when no server answers, so that
// the product is queued on the base unit read at opening, as offline.
async function reachableBaseUnit(): Promise<{ id: number } | null> {
  try {
    return await invoke("units.ensureBase", {});
  } catch (error) {
    if (isApiError(error) && error.status === 0) return null;
    throw error;
  }
}

export function useSaveProduct() {
  return useMutation({ mutationFn: saveProduct });
}
