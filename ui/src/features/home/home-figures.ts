import { amount } from "@/lib/sales-report";

export interface InventoryMetrics {
  stock_bajo?: {
    warehouse_id: number;
    product_id: number;
    cantidad: unknown;
    minimo: unknown;
    nombre?: string | null;
  }[];
  total_a_venta?: unknown;
}

export interface LowStockRow {
  product_id: number;
  product_name: string | null;
  on_hand: number;
  min_quantity_base: number;
}

export function lowStockRows(metrics: InventoryMetrics | null | undefined): LowStockRow[] {
  return (metrics?.stock_bajo ?? []).map((row) => ({
    product_id: row.product_id,
    product_name: row.nombre ?? null,
    on_hand: amount(row.cantidad),
    min_quantity_base: amount(row.minimo),
  }));
}

export function stockStats(metrics: InventoryMetrics | null | undefined) {
  if (!metrics) return null;
  return {
    products_below_minimum: (metrics.stock_bajo ?? []).length,
    stock_value: amount(metrics.total_a_venta),
  };
}

export type FirstRunPrompt = "warehouse" | "product" | null;

export function firstRunPrompt(
  permissions: readonly string[],
  warehouses: number | undefined,
  products: number | undefined,
): FirstRunPrompt {
  if (!permissions.includes("warehouses.create") || warehouses === undefined) return null;
  if (warehouses === 0) return "warehouse";
  if (products === 0 && permissions.includes("products.create")) return "product";
  return null;
}
