import { invoke } from "@/lib/transport";
import type { OperationRequest, Unit } from "@/lib/contract";
import type { SaveOutcome } from "@/lib/form";
import { useOutboxMutation } from "@/lib/outbox-mutation";

export const NO_BASE_UNIT = "Crea primero una unidad base (factor 1) en Catálogo → Unidades.";

export interface QuickProductInput {
  name: string;
  sale_price: number;
  purchase_price: number | null;
  bulk_price: number | null;
  min_stock: number | null;
  quantity: number | null;
  warehouse_id: number | null;
}

// The first unit in name order whose factor is exactly 1; a unit without a factor does not count.
export function quickBaseUnit(units: readonly Unit[]): Unit | null {
  return units.find((unit) => unit.factor === 1) ?? null;
}

// The warehouse travels when it has something to carry: an initial quantity, a minimum, or both.
export function quickProductPayload(input: QuickProductInput, baseUnitId: number) {
  const payload: Record<string, unknown> = {
    nombre: input.name,
    precio_venta: input.sale_price,
    precio_compra: input.purchase_price ?? 0,
    precio_por_cantidad: input.bulk_price,
    base_unit_id: baseUnitId,
  };
  if (input.warehouse_id !== null && (input.quantity !== null || input.min_stock !== null)) {
    payload.warehouse_id = input.warehouse_id;
    if (input.quantity !== null) payload.cantidad = input.quantity;
    if (input.min_stock !== null) payload.minimo = input.min_stock;
  }
  return payload;
}

export async function buildQuickProduct(input: QuickProductInput): Promise<OperationRequest> {
  const units = await invoke("units.list", { perPage: 500 });
  const base = quickBaseUnit(units.rows);
  if (!base) throw new Error(NO_BASE_UNIT);
  return { type: "product.quick_create", payload: quickProductPayload(input, base.id) };
}

export function useQuickCreateProduct() {
  return useOutboxMutation(buildQuickProduct);
}

// Recorded by the server, or only queued (offline, or online with no server answering).
export function quickProductOutcomeText(
  { queued }: { queued: boolean },
  name: string,
): SaveOutcome {
  return {
    queued,
    text: queued ? "Producto encolado. Se creará al reconectar." : `Producto «${name}» creado.`,
  };
}
