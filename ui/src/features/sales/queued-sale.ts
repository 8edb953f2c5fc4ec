import type { QueuedOperation } from "@/lib/contract";
import { formatMoney } from "@/lib/format";
import { idOf, type Payload } from "@/lib/payload";
import { queuedSaleTotal } from "@/lib/sale-pricing";
import type { LineFacts } from "./api/line-facts";
import { ticketDateTime } from "./ticket";

// What the local cache knows of the warehouses and products a queued sale names; null for what
// it does not hold.
export interface CachedNames {
  warehouse: (id: number) => string | null;
  product: (id: number) => LineFacts | null;
}

// A sale of this device still waiting for the server, as the sales list shows it.
export interface QueuedSale {
  id: string;
  when: string;
  warehouse: string;
  lines: number;
  // The total as the sale screen previewed it, from the cached prices; "—" when none is known.
  total: string;
  // Some line's price is not known, so the total leaves it out.
  partial: boolean;
  status: QueuedOperation["status"];
  reason: string | null;
}

export function saleItemsOf(payload: Payload): Payload[] {
  const items = Array.isArray(payload.items) ? (payload.items as unknown[]) : [];
  return items.filter((item): item is Payload => typeof item === "object" && item !== null);
}

export function queuedSale(op: QueuedOperation, names: CachedNames): QueuedSale {
  const items = saleItemsOf(op.payload);
  const { total, complete, known } = queuedSaleTotal(items, names.product);
  const warehouseId = idOf(op.payload.warehouse_id);
  return {
    id: op.id,
    when: ticketDateTime(new Date(op.createdAtTs)),
    warehouse: warehouseId === null ? "—" : (names.warehouse(warehouseId) ?? `A-${warehouseId}`),
    lines: items.length,
    total: known ? formatMoney(total.toFixed(2)) : "—",
    partial: known && !complete,
    status: op.status,
    reason: op.status === "failed" ? op.lastError : null,
  };
}
