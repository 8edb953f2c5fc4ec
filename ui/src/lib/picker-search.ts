import { useCallback } from "react";
import { useOnline } from "./connection";
import type { PickerOption } from "./contract";
import type { SearchRead } from "./data";
import { useSyncValue } from "./sync";
import { invoke } from "./transport";

// A picker's search: the first answer resolves the promise; a later, fuller one goes to `more`.
export type Search = SearchRead<PickerOption[]>;

const PICKER_LIMIT = 50;

// The sale price as the server's product search writes it ("12.50cup").
export const priceText = (price: number | null) =>
  price === null ? undefined : `${price.toFixed(2)}cup`;

async function localProducts(text: string, withPrice: boolean): Promise<PickerOption[]> {
  const page = await invoke("products.list", {
    q: text.trim() || undefined,
    perPage: PICKER_LIMIT,
  });
  return page.rows.map((product) => ({
    id: product.id,
    label: product.name,
    sublabel: withPrice ? priceText(product.sale_price) : `P-${product.id}`,
  }));
}

async function localWarehouses(text: string): Promise<PickerOption[]> {
  const page = await invoke("warehouses.list", {
    q: text.trim() || undefined,
    perPage: PICKER_LIMIT,
  });
  return page.rows.map((warehouse) => ({
    id: warehouse.id,
    label: warehouse.name,
    sublabel: `A-${warehouse.id}`,
  }));
}

// The local options first, in their order, then what only the server knows (made elsewhere since
// the last sync).
export function mergeOptions(local: PickerOption[], server: PickerOption[]): PickerOption[] {
  const known = new Set(local.map((option) => option.id));
  return [...local, ...server.filter((option) => !known.has(option.id))];
}

// Once a sync has filled the cache, a picker answers from it at once, online or not; online the
// server's answer is merged in when it comes. Before that, it asks the server, and falls back to
// whatever the cache holds when the server cannot answer.
function useLocalFirstSearch(
  local: (text: string) => Promise<PickerOption[]>,
  server: (text: string) => Promise<PickerOption[]>,
): Search {
  const online = useOnline();
  const filled = useSyncValue((state) => state.lastSyncAt !== null);
  return useCallback(
    (text, more) => {
      if (!online) return local(text);
      if (!filled) return server(text).catch(() => local(text));
      const first = local(text);
      if (more) {
        Promise.all([first, server(text)]).then(
          ([mine, theirs]) => more(mergeOptions(mine, theirs)),
          () => undefined,
        );
      }
      return first;
    },
    [online, filled, local, server],
  );
}

const productsWithCode = (text: string) => localProducts(text, false);
const productsWithPrice = (text: string) => localProducts(text, true);
const serverProductsWithCode = (text: string) => invoke("products.search", { q: text });
const serverProductsWithPrice = (text: string) =>
  invoke("products.search", { q: text, withPrice: true });
const serverWarehouses = (text: string) => invoke("warehouses.search", { q: text });

// Products with their code as the second line, or with their sale price.
export function useProductSearch({ withPrice = false }: { withPrice?: boolean } = {}): Search {
  return useLocalFirstSearch(
    withPrice ? productsWithPrice : productsWithCode,
    withPrice ? serverProductsWithPrice : serverProductsWithCode,
  );
}

export function useWarehouseSearch(): Search {
  return useLocalFirstSearch(localWarehouses, serverWarehouses);
}
