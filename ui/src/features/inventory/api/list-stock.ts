import { activeWarehouseState } from "@/lib/active-warehouse";
import { LOCAL, readAhead, useLocalList, type Args } from "@/lib/data";
import { pageFromQuery } from "@/lib/query";
import { STOCK_PAGE_SIZE } from "../stock-display";

function stockPageArgs(warehouseId: number, page: number): Args<"stock.list"> {
  return { warehouseId, page, perPage: STOCK_PAGE_SIZE };
}

// One page of the active warehouse's stock; nothing is read without a warehouse.
export function useStockPage(warehouseId: number | null, page: number) {
  return useLocalList("stock.list", stockPageArgs(warehouseId ?? 0, page), warehouseId !== null);
}

// The page a navigation to the stock list will show, asked before the screen's first render (the
// rows after a quick stock add are then on their way while the list is still being drawn).
export function readStockPageAhead(query: URLSearchParams) {
  const { id } = activeWarehouseState.current();
  if (id === null) return;
  readAhead(LOCAL, "stock.list", stockPageArgs(id, pageFromQuery(query.get("page"))));
}
