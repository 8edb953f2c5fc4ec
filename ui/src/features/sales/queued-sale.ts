import type { QueuedOperation } from "@/lib/contract";
import { decimalText } from "@/lib/decimal";
import { formatMoney } from "@/lib/format";
import type { LineFacts } from "./api/line-facts";
import { emptyLine, saleTotal, subtotal, type SaleLine } from "./sale-lines";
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

type Payload = Record<string, unknown>;

const idOf = (value: unknown) =>
  typeof value === "number" && Number.isInteger(value) && value > 0 ? value : null;

export function saleItemsOf(payload: Payload): Payload[] {
  const items = Array.isArray(payload.items) ? (payload.items as unknown[]) : [];
  return items.filter((item): item is Payload => typeof item === "object" && item !== null);
}

// The sale screen's line that sent `item`, priced again from what the cache holds.
function lineOf(item: Payload, key: number, names: CachedNames): SaleLine {
  const productId = idOf(item.product_id);
  const facts = productId === null ? null : names.product(productId);
  return {
    ...emptyLine(key),
    product: productId === null ? null : { id: productId, label: `P-${productId}` },
    quantity: typeof item.cantidad === "number" ? decimalText(item.cantidad) : "",
    units: facts?.units ?? [],
    unit: idOf(item.unit_id),
    salePrice: facts?.salePrice ?? null,
    bulkPrice: facts?.bulkPrice ?? null,
    loaded: true,
  };
}

export function queuedSale(op: QueuedOperation, names: CachedNames): QueuedSale {
  const items = saleItemsOf(op.payload);
  const lines = items.map((item, index) => lineOf(item, index, names));
  const { total, complete } = saleTotal(lines);
  const known = lines.some((line) => subtotal(line) !== null);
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
