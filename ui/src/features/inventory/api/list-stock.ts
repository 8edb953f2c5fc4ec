import { activeWarehouseState } from "@/lib/active-warehouse";
import { LOCAL, readAhead, useLocalList, type Args } from "@/lib/data";
import { pageFromQuery } from "@/lib/query";

// Here rather than with the screen's helpers: the router asks a page ahead with it, and whatever it
// imports comes with the program's first script.
export const STOCK_PAGE_SIZE = 50;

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
  if (id === null) return null;
  return readAhead(LOCAL, "stock.list", stockPageArgs(id, pageFromQuery(query.get("page"))));
}
