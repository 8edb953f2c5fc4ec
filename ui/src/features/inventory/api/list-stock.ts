import { useLocalList } from "@/lib/data";
import { STOCK_PAGE_SIZE } from "../stock-display";

// One page of the active warehouse's stock; nothing is read without a warehouse.
export function useStockPage(warehouseId: number | null, page: number) {
  return useLocalList(
    "stock.list",
    { warehouseId: warehouseId ?? 0, page, perPage: STOCK_PAGE_SIZE },
    warehouseId !== null,
  );
}
