import { useQueries, useQueryClient } from "@tanstack/react-query";
import { useEffect, useMemo, useRef } from "react";
import type { QueuedOperation } from "@/lib/contract";
import { call, localKey, SERVER, useLocalRecord } from "@/lib/data";
import { idOf } from "@/lib/payload";
import { useSyncValue } from "@/lib/sync";
import { queuedSale, saleItemsOf, type CachedNames, type QueuedSale } from "../queued-sale";
import type { LineFacts } from "./line-facts";
import { QUICK_SALE } from "./quick-sale";

function idsIn(sales: readonly QueuedOperation[]) {
  const warehouses = new Set<number>();
  const products = new Set<number>();
  for (const { payload } of sales) {
    const warehouse = idOf(payload.warehouse_id);
    if (warehouse !== null) warehouses.add(warehouse);
    for (const item of saleItemsOf(payload)) {
      const product = idOf(item.product_id);
      if (product !== null) products.add(product);
    }
  }
  return { warehouses: [...warehouses], products: [...products] };
}

const NONE: QueuedOperation[] = [];

// The signed-in user's sales waiting in the queue or failed there, oldest first; undefined until
// the queue has been read. The sync state counts what waits or failed, so an empty queue (the
// usual case) is not read at all while the list opens.
function useSalesInQueue(): QueuedOperation[] | undefined {
  const something = useSyncValue((state) => state.pending > 0 || (state.failed ?? 0) > 0);
  const queued = useLocalRecord("outbox.queued", undefined, something);
  const failed = useLocalRecord("outbox.failed", undefined, something);
  return useMemo(() => {
    if (!something) return NONE;
    if (!queued.data || !failed.data) return undefined;
    return [...queued.data, ...failed.data].filter((op) => op.opType === QUICK_SALE);
  }, [something, queued.data, failed.data]);
}

interface CachedReads {
  names: CachedNames;
  // A sale whose names are still being read (just queued) waits for them before it shows.
  read: (op: QueuedOperation) => boolean;
}

// The names and prices the queued sales need, from the local cache, each read under its own key
// so that news of its table reads it again.
function useCachedNames(sales: readonly QueuedOperation[]): CachedReads {
  const ids = useMemo(() => idsIn(sales), [sales]);
  const warehouses = useQueries({
    queries: ids.warehouses.map((id) => ({
      queryKey: localKey("warehouses.get", { id }),
      queryFn: () => call("warehouses.get", { id }),
    })),
  });
  const products = useQueries({
    queries: ids.products.map((id) => ({
      queryKey: localKey("products.get", { id }),
      queryFn: () => call("products.get", { id }),
    })),
  });
  const units = useQueries({
    queries: ids.products.map((productId) => ({
      queryKey: localKey("products.units", { productId }),
      queryFn: () => call("products.units", { productId }),
    })),
  });
  const reading = new Set<number>();
  const warehouseNames = new Map<number, string | null>();
  ids.warehouses.forEach((id, at) => {
    if (warehouses[at].isPending) reading.add(id);
    warehouseNames.set(id, warehouses[at].data?.name ?? null);
  });
  const readingProducts = new Set<number>();
  const facts = new Map<number, LineFacts | null>();
  ids.products.forEach((id, at) => {
    if (products[at].isPending || units[at].isPending) readingProducts.add(id);
    const product = products[at].data;
    facts.set(
      id,
      product
        ? {
            salePrice: product.sale_price,
            bulkPrice: product.bulk_price,
            units: units[at].data ?? [],
          }
        : null,
    );
  });
  return {
    names: {
      warehouse: (id) => warehouseNames.get(id) ?? null,
      product: (id) => facts.get(id) ?? null,
    },
    read: ({ payload }) => {
      const warehouse = idOf(payload.warehouse_id);
      if (warehouse !== null && reading.has(warehouse)) return false;
      return saleItemsOf(payload).every((item) => {
        const product = idOf(item.product_id);
        return product === null || !readingProducts.has(product);
      });
    },
  };
}

// A sale gone from the queue has been recorded (or discarded): the sales pages read so far are
// old, so the one shown is read again and lists it.
function useSalesListFollowsQueue(sales: readonly QueuedOperation[] | undefined) {
  const client = useQueryClient();
  const seen = useRef<ReadonlySet<string>>(new Set());
  useEffect(() => {
    if (!sales) return;
    const now = new Set(sales.map((op) => op.id));
    const left = [...seen.current].some((id) => !now.has(id));
    seen.current = now;
    if (left) void client.invalidateQueries({ queryKey: [SERVER, "sales.list"] });
  }, [client, sales]);
}

// The sales this device still has to send, as the sales list shows them; undefined until the
// queue has been read.
export function useQueuedSales(): QueuedSale[] | undefined {
  const sales = useSalesInQueue();
  const cached = useCachedNames(sales ?? []);
  useSalesListFollowsQueue(sales);
  return sales?.filter(cached.read).map((op) => queuedSale(op, cached.names));
}
