import { connectionState } from "@/lib/connection";
import { readAhead, SERVER, useServerRead, type Args } from "@/lib/data";
import { hasPermission } from "@/lib/permissions";
import { sessionState } from "@/lib/session";

// The sale a detail address names; null for an id no sale can have.
function saleArgs(id: string | undefined): Args<"sales.get"> | null {
  const number = Number(id);
  return Number.isInteger(number) && number > 0 ? { id: number } : null;
}

// One sale of the server, with its lines.
export function useSale(id: string | undefined) {
  return useServerRead("sales.get", saleArgs(id));
}

// The sale a navigation to its detail will show, asked before the screen's first render; offline,
// or for a user who may not see sales, the screen asks nothing.
export function readSaleAhead(_query: URLSearchParams, params: Record<string, string | undefined>) {
  const args = saleArgs(params.id);
  const { user } = sessionState.current();
  if (args === null || !connectionState.current().online) return null;
  if (!user || !hasPermission(user.permissions, "sales_orders.view")) return null;
  return readAhead(SERVER, "sales.get", args);
}
