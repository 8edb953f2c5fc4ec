import type { TicketPaperWidth } from "@/lib/contract";
import { formatMoney, formatQuantity } from "@/lib/format";
import type { SalesOrder } from "./sales-order";
import {
  lineQuantity,
  saleLines,
  subtotal,
  unitName,
  unitPrice,
  type SaleLine,
} from "./sale-lines";

// What the printed ticket of a sale says, every figure already written the Spanish way.
export interface Ticket {
  business: string | null;
  warehouse: string;
  when: string;
  seller: string;
  lines: TicketLine[];
  total: string;
  // The sale's code once the server has recorded it ("V-123"); null while it waits in the queue.
  code: string | null;
}

export interface TicketLine {
  product: string;
  // "2 caja × 18,00cup = 36,00cup"
  figures: string;
}

export const PENDING_CODE_TEXT = "Pendiente de enviar";

const two = (n: number) => String(n).padStart(2, "0");

// Day and time as the shop reads them: 17/12/2026 10:05, in the computer's time zone.
export function ticketDateTime(date: Date): string {
  return `${two(date.getDate())}/${two(date.getMonth() + 1)}/${date.getFullYear()} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

function figures(
  quantity: number | string,
  unit: string,
  price: number | string,
  total: number | string,
) {
  return `${formatQuantity(quantity)} ${unit} × ${formatMoney(price)} = ${formatMoney(total)}`;
}

// The server gives a recorded sale its id in `data.id`; anything else leaves it pending.
export function recordedCode(answer: unknown): string | null {
  const data = (answer as { data?: { id?: unknown } } | null)?.data;
  return typeof data?.id === "number" ? `V-${data.id}` : null;
}

// The ticket of a sale just made on the quick sale screen, from the lines it sent.
export function quickSaleTicket({
  lines,
  total,
  business,
  warehouse,
  seller,
  when,
  code,
}: {
  lines: readonly SaleLine[];
  total: number;
  business: string | null;
  warehouse: string;
  seller: string;
  when: Date;
  code: string | null;
}): Ticket {
  return {
    business,
    warehouse,
    when: ticketDateTime(when),
    seller,
    lines: saleLines(lines).map((line) => ({
      product: line.product?.label ?? "",
      figures: figures(
        lineQuantity(line) ?? 0,
        unitName(line),
        unitPrice(line) ?? 0,
        subtotal(line) ?? 0,
      ),
    })),
    total: formatMoney(total.toFixed(2)),
    code,
  };
}

// The ticket of a sale the server has recorded, as its detail shows it.
export function salesOrderTicket(
  order: SalesOrder,
  {
    business,
    warehouse,
    unitNames,
  }: { business: string | null; warehouse: string; unitNames: ReadonlyMap<number, string> },
): Ticket {
  const created = order.created_at ? new Date(order.created_at) : null;
  return {
    business,
    warehouse,
    when: created && !Number.isNaN(created.getTime()) ? ticketDateTime(created) : "—",
    seller: order.seller ?? "—",
    lines: order.lines.map((line) => ({
      product: line.description,
      figures: figures(
        line.quantity,
        (line.unit_id != null ? unitNames.get(line.unit_id) : undefined) ?? "unidad",
        line.unit_price,
        line.line_total,
      ),
    })),
    total: formatMoney(order.total),
    code: order.code,
  };
}

// The ticket's page: as wide as the roll, and long enough for its lines.
export function ticketPageSize(width: TicketPaperWidth, lineCount: number) {
  const heightMm = 70 + 10 * lineCount;
  return { widthMm: width, heightMm };
}
