import type { StatusMap } from "@/components/status-badge";
import { formatSpanishNumber } from "@/lib/format";

export interface SalesOrderLine {
  id: number;
  product_ref: string;
  description: string;
  quantity: string;
  unit_price: string;
  discount_percent: string;
  tax_percent: string;
  line_total: string;
  unit_id?: number | null;
}

export interface SalesOrder {
  id: number;
  code: string;
  status: string;
  warehouse_id: number | null;
  currency: string;
  total: string;
  notes: string | null;
  created_at: string | null;
  // Who sold it, as the server names them.
  seller?: string | null;
  lines: SalesOrderLine[];
}

export interface SalesPage {
  data: SalesOrder[];
  meta?: { last_page?: number };
}

export const SALES_ORDER_STATUS: StatusMap = {
  draft: { label: "Borrador", variant: "secondary" },
  confirmed: { label: "Confirmado", variant: "default" },
  fulfilling: { label: "En preparación", variant: "outline" },
  delivered: { label: "Entregado", variant: "default" },
  invoiced: { label: "Facturado", variant: "default" },
  cancelled: { label: "Cancelado", variant: "destructive" },
};

// Every amount on these screens is written in cup, so the currency shown is cup too, whatever
// the record carries.
export const SALES_CURRENCY = "CUP";

export function statusLabel(status: string): string | null {
  return Object.hasOwn(SALES_ORDER_STATUS, status) ? SALES_ORDER_STATUS[status].label : null;
}

// A date and an hour with minutes: "2024-05-01 14:30".
export function listDateText(createdAt: string | null): string {
  return createdAt ? createdAt.slice(0, 16).replace("T", " ") : "—";
}

export function dayText(createdAt: string | null): string {
  return createdAt ? createdAt.slice(0, 10) : "—";
}

export function percentText(value: string): string {
  const number = Number(value);
  return Number.isFinite(number) && value.trim() !== ""
    ? `${formatSpanishNumber(number, 2, 2)} %`
    : value;
}
