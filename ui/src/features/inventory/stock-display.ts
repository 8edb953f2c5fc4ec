import type { StockItem } from "@/lib/contract";
import { formatQuantity } from "@/lib/format";

// A product the local catalogue does not hold yet still shows who it is.
export function stockProductName(item: StockItem): string {
  return item.product ? item.product.name : `#${item.product_id}`;
}

export function stockProductSku(item: StockItem): string {
  return item.product ? (item.product.sku ?? "") : `P-${item.product_id}`;
}

// The figure the row will have once the queue drains; the pulled one when nothing waits.
export function shownQuantity(item: StockItem): string {
  return formatQuantity(item.pending ? item.pending.expected : item.quantity_base);
}

// The part of the figure that is still in the queue, signed: "+24 en cola", "−3 en cola".
export function pendingBadgeText(item: StockItem): string | null {
  if (!item.pending) return null;
  const { delta } = item.pending;
  const sign = delta > 0 ? "+" : delta < 0 ? "−" : "±";
  return `${sign}${formatQuantity(Math.abs(delta))} en cola`;
}

// "Existencias a las 14:32", in the machine's local time.
export function pulledAtText(pulledAt: number | null | undefined): string | null {
  if (pulledAt === null || pulledAt === undefined || !Number.isFinite(pulledAt)) return null;
  const at = new Date(pulledAt);
  const two = (n: number) => String(n).padStart(2, "0");
  return `Existencias a las ${two(at.getHours())}:${two(at.getMinutes())}`;
}
