import { connectionState } from "@/lib/connection";
import { readAhead, SERVER, useServerRead } from "@/lib/data";
import { pageFromQuery } from "@/lib/query";

// One page of the server's sales, newest first.
export function useSalesPage(page: number) {
  return useServerRead("sales.list", { page });
}

// The page a navigation to the sales list will show, asked before the screen's first render, which
// takes a few frames of its own; offline the screen asks nothing.
export function readSalesPageAhead(query: URLSearchParams) {
  if (!connectionState.current().online) return null;
  return readAhead(SERVER, "sales.list", { page: pageFromQuery(query.get("page")) });
}
