import type { Query, QueryClient, QueryKey } from "@tanstack/react-query";
import type { CacheTable, CommandName } from "./contract";

// Which local tables each read of the cache reads, so that news of a table makes exactly those
// reads stale. A read missing here goes stale only when a sync completes.
const TABLES_READ: Partial<Record<CommandName, readonly CacheTable[]>> = {
  "units.list": ["units"],
  "units.get": ["units"],
  "warehouses.list": ["warehouses"],
  "warehouses.get": ["warehouses"],
  "users.list": ["users"],
  "users.get": ["users"],
  "users.permissions": ["users"],
  "products.list": ["products"],
  "products.get": ["products"],
  "products.units": ["products", "units"],
  // The stock shows what the queue will add to each figure.
  "stock.list": ["stock_items", "products", "outbox"],
  "stock.get": ["stock_items", "outbox"],
  "outbox.queued": ["outbox"],
  "outbox.failed": ["outbox"],
};

export function readsAnyOf(queryKey: QueryKey, local: string, tables: ReadonlySet<string>) {
  if (queryKey[0] !== local) return false;
  const read = TABLES_READ[queryKey[1] as CommandName] ?? [];
  return read.some((table) => tables.has(table));
}

// Reads whose last answer is read again on news of these tables even while no screen shows it.
// Going back to the stock list from quick stock then draws the queued change in its first frame,
// instead of the figure from before it and, a moment later, the queued one. The last answer
// only, so a queue being sent does not read every page seen again and again.
const LAST_READ_AGAIN: Partial<Record<CommandName, readonly CacheTable[]>> = {
  "stock.list": ["outbox"],
};

function readLastAnswersAgain(client: QueryClient, local: string, tables: ReadonlySet<string>) {
  for (const [command, on] of Object.entries(LAST_READ_AGAIN)) {
    if (!on.some((table) => tables.has(table))) continue;
    let last: Query | undefined;
    for (const query of client.getQueryCache().findAll({ queryKey: [local, command] })) {
      if (!last || query.state.dataUpdatedAt > last.state.dataUpdatedAt) last = query;
    }
    if (last && !last.isActive())
      void client.refetchQueries({ queryKey: last.queryKey, exact: true });
  }
}

// The first news marks its reads stale at once; news arriving within `quietMs` of it is gathered
// and told once at the end, so that a sync writing page after page does not read a screen again
// for every page.
export function tableNews(
  client: QueryClient,
  local: string,
  quietMs = 250,
): (tables: readonly CacheTable[]) => void {
  let gathered = new Set<string>();
  let waiting: ReturnType<typeof setTimeout> | null = null;
  const tell = (tables: ReadonlySet<string>) => {
    void client.invalidateQueries({
      predicate: (query) => readsAnyOf(query.queryKey, local, tables),
    });
    readLastAnswersAgain(client, local, tables);
  };
  const endQuiet = () => {
    waiting = null;
    if (gathered.size === 0) return;
    const told = gathered;
    gathered = new Set();
    tell(told);
    waiting = setTimeout(endQuiet, quietMs);
  };
  return (tables) => {
    if (waiting === null) {
      tell(new Set(tables));
      waiting = setTimeout(endQuiet, quietMs);
    } else {
      for (const table of tables) gathered.add(table);
    }
  };
}
