import { useQueryClient } from "@tanstack/react-query";
import type { UnitPickerEntry } from "@/lib/contract";
import { LOCAL, read, SERVER, useLocalFirst } from "@/lib/data";
import { useSession } from "@/lib/session";
import { cachedQuantity, serverQuantity, serverUnits, stockItemId } from "../quick-stock";
import { pendingBadgeText } from "../stock-display";

export interface CurrentStock {
  // null while the figure is not known yet (or the cache holds no number for it).
  quantity: number | null;
  // What the queue will still add to it or take from it ("+5 en cola"), or null.
  queued: string | null;
  units: UnitPickerEntry[];
  // Reads the figure and the units again, after the product got another unit.
  reread: () => void;
}

// The product's current stock in the warehouse and its units: the server's while online, the
// local cache's offline or when the server read fails. A figure being read again counts as
// unknown, so that nothing is computed from an old one.
export function useCurrentStock(
  productId: number | null,
  warehouseId: number | null,
): CurrentStock {
  const { user } = useSession();
  const client = useQueryClient();
  const chosen = productId !== null && warehouseId !== null;
  const server = chosen && user !== null ? read("products.fetch", { id: productId }) : null;
  const stock = useLocalFirst(
    chosen ? read("stock.get", { id: stockItemId(productId, warehouseId) }) : null,
    server,
    (cached, product) => ({
      quantity: product
        ? serverQuantity(product, warehouseId ?? 0)
        : cached === undefined
          ? null
          : cachedQuantity(cached),
      queued: cached ? pendingBadgeText(cached) : null,
    }),
  );
  const units = useLocalFirst(
    chosen ? read("products.units", { productId }) : null,
    server,
    (cached, product) => (product ? serverUnits(product) : cached),
  );

  const reread = () => {
    void client.invalidateQueries({ queryKey: [SERVER, "products.fetch"] });
    void client.invalidateQueries({ queryKey: [LOCAL, "products.units"] });
  };

  if (!chosen) return { quantity: null, queued: null, units: [], reread };
  return {
    quantity: stock.settled ? (stock.data?.quantity ?? null) : null,
    queued: stock.data?.queued ?? null,
    units: units.data ?? [],
    reread,
  };
}
