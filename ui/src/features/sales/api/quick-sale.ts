import type { PickerOption } from "@/lib/contract";
import { useOutboxMutation } from "@/lib/outbox-mutation";
import { invoke } from "@/lib/transport";
import { saleItem, saleLines, type SaleItem, type SaleLine } from "../sale-lines";

export const QUICK_SALE = "sales.quick_sale";

export interface SaleRequest {
  warehouse_id: number;
  items: SaleItem[];
}

// The sale the lines make from the warehouse: the lines with a product and a quantity typed, in
// screen order; null without a warehouse.
export function saleRequest(
  warehouseId: number | null,
  lines: readonly SaleLine[],
): SaleRequest | null {
  if (warehouseId === null) return null;
  return { warehouse_id: warehouseId, items: saleLines(lines).map(saleItem) };
}

function buildQuickSale(request: SaleRequest) {
  return Promise.resolve({ type: QUICK_SALE, payload: { ...request } });
}

// Sent at once online; queued offline or when the server cannot be reached.
export function useQuickSale() {
  return useOutboxMutation(buildQuickSale);
}

// The warehouse's name for the ticket: the chosen option's, else the cached one's, else its id.
export async function warehouseName(id: number, chosen: PickerOption | null): Promise<string> {
  if (chosen?.id === id) return chosen.label;
  const cached = await invoke("warehouses.get", { id }).catch(() => null);
  return cached?.name ?? `#${id}`;
}
