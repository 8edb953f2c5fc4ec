import type { InventoryMetrics, ServerProduct, StockItem } from "@/lib/contract";
import { isBlank, parseDecimal } from "@/lib/decimal";
import { LEVEL_LIMITS, limitsProblem } from "@/lib/number-limits";
import { cachedQuantity, serverQuantity } from "./quick-stock";

export interface LowStockRow {
  warehouse_id: number;
  product_id: number;
  on_hand: number;
  min_quantity_base: string;
  product_name: string | null;
  reorder: number | null;
}

export interface StockStats {
  products_below_minimum: number;
  stock_value: string | null;
}

function finiteOrNull(value: unknown): number | null {
  if (value === null || value === undefined || value === "") return null;
  const number = Number(value);
  return Number.isFinite(number) ? number : null;
}

export function lowStockRows(metrics: InventoryMetrics | undefined): LowStockRow[] {
  return (metrics?.stock_bajo ?? []).map((entry) => ({
    warehouse_id: entry.warehouse_id,
    product_id: entry.product_id,
    on_hand: Number(entry.cantidad),
    min_quantity_base: Number(entry.minimo).toFixed(3),
    product_name: entry.nombre,
    reorder: finiteOrNull(entry.reposicion),
  }));
}

export function stockStats(metrics: InventoryMetrics | undefined): StockStats | null {
  if (!metrics) return null;
  const value = finiteOrNull(metrics.total_a_venta);
  return {
    products_below_minimum: metrics.stock_bajo?.length ?? 0,
    stock_value: value === null ? null : value.toFixed(2),
  };
}

export type MinimumLevels =
  { minimo: number; reposicion: number | null } | { field: "minimum" | "reorder"; message: string };

const NOT_A_LEVEL = "Indica un número mayor o igual que 0.";

// An empty minimum is 0; an empty reorder quantity is not sent. Neither may be negative or
// anything but a finite number.
export function readLevels(minimumText: string, reorderText: string): MinimumLevels {
  const minimo = isBlank(minimumText) ? 0 : parseDecimal(minimumText);
  if (minimo === null || minimo < 0) return { field: "minimum", message: NOT_A_LEVEL };
  const minimumProblem = isBlank(minimumText) ? null : limitsProblem(minimumText, LEVEL_LIMITS);
  if (minimumProblem) return { field: "minimum", message: minimumProblem };
  if (isBlank(reorderText)) return { minimo, reposicion: null };
  const reposicion = parseDecimal(reorderText);
  if (reposicion === null || reposicion < 0) return { field: "reorder", message: NOT_A_LEVEL };
  const reorderProblem = limitsProblem(reorderText, LEVEL_LIMITS);
  if (reorderProblem) return { field: "reorder", message: reorderProblem };
  return { minimo, reposicion };
}

// The quantity known when the minimum is saved: the server's, else the cached one, else 0. The
// core replaces it with the server's figure when it sends, so a minimum never moves the stock.
export function knownQuantity(
  fromServer: ServerProduct | null,
  cached: StockItem | null | undefined,
  warehouseId: number,
): number {
  if (fromServer) return serverQuantity(fromServer, warehouseId);
  return (cached ? cachedQuantity(cached) : null) ?? 0;
}

export function minimumPayload(
  warehouseId: number,
  cantidad: number,
  levels: { minimo: number; reposicion: number | null },
) {
  const payload: Record<string, number> = {
    warehouse_id: warehouseId,
    cantidad,
    minimo: levels.minimo,
  };
  if (levels.reposicion !== null) payload.reposicion = levels.reposicion;
  return payload;
}
