import { useQueryClient } from "@tanstack/react-query";
import { useOnline } from "@/lib/connection";
import type { UnitPickerEntry } from "@/lib/contract";
import { LOCAL, SERVER, useLocalRecord, useServerRead } from "@/lib/data";
import { useSession } from "@/lib/session";
import { cachedQuantity, serverQuantity, serverUnits, stockItemId } from "../quick-stock";

export interface CurrentStock {
  // null while the figure is not known yet (or the cache holds no number for it).
  quantity: number | null;
  units: UnitPickerEntry[];
  // Reads the figure and the units again, after the product got another unit.
  reread: () => void;
}

// The product's current stock in the warehouse and its units: from the server while online,
// from the local cache offline or when the server read fails. A figure being read again counts
// as unknown, so that nothing is computed from an old one.
export function useCurrentStock(
  productId: number | null,
  warehouseId: number | null,
): CurrentStock {
  const online = useOnline();
  const { user } = useSession();
  const client = useQueryClient();
  const chosen = productId !== null && warehouseId !== null;
  const fromServer = useServerRead(
    "products.fetch",
    chosen && user !== null ? { id: productId } : null,
  );
  const useCache = chosen && (!online || fromServer.isError);
  const cachedItem = useLocalRecord(
    "stock.get",
    { id: stockItemId(productId ?? 0, warehouseId ?? 0) },
    useCache,
  );
  const cachedUnits = useLocalRecord("products.units", { productId: productId ?? 0 }, useCache);

  const reread = () => {
    void client.invalidateQueries({ queryKey: [SERVER, "products.fetch"] });
    void client.invalidateQueries({ queryKey: [LOCAL, "products.units"] });
  };

  if (!chosen) return { quantity: null, units: [], reread };
  if (useCache) {
    const settled = cachedItem.isSuccess && !cachedItem.isFetching;
    return {
      quantity: settled ? cachedQuantity(cachedItem.data) : null,
      units: cachedUnits.data ?? [],
      reread,
    };
  }
  const product = fromServer.data;
  const settled = fromServer.isSuccess && !fromServer.isFetching && product !== undefined;
  return {
    quantity: settled ? serverQuantity(product, warehouseId) : null,
    units: product ? serverUnits(product) : [],
    reread,
  };
}
