import { useCallback } from "react";
import { activeWarehouseName, useActiveWarehouse } from "@/lib/active-warehouse";
import { useOnline } from "@/lib/connection";
import { invoke } from "@/lib/transport";
import type { PickerOption } from "@/lib/contract";

type Search = (text: string) => Promise<PickerOption[]>;

const PICKER_LIMIT = 50;

async function localProducts(text: string): Promise<PickerOption[]> {
  const page = await invoke("products.list", {
    q: text.trim() || undefined,
    perPage: PICKER_LIMIT,
  });
  return page.rows.map((product) => ({
    id: product.id,
    label: product.name,
    sublabel: `P-${product.id}`,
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

// The choices search the server; without it (offline, or the server out of reach) they search the
// local catalogue, so that stock can still be counted without a connection.
function useSearch(server: Search, local: Search): Search {
  const online = useOnline();
  return useCallback(
    (text: string) => (online ? server(text).catch(() => local(text)) : local(text)),
    [online, server, local],
  );
}

const serverProducts: Search = (text) => invoke("products.search", { q: text });
const serverWarehouses: Search = (text) => invoke("warehouses.search", { q: text });

export function useProductSearch(): Search {
  return useSearch(serverProducts, localProducts);
}

export function useWarehouseSearch(): Search {
  return useSearch(serverWarehouses, localWarehouses);
}

// The active warehouse as a choice, named from the local list, else by its id.
export function useActiveWarehouseOption(): PickerOption | null {
  const active = useActiveWarehouse();
  if (active.id === null) return null;
  return { id: active.id, label: activeWarehouseName(active) ?? `#${active.id}` };
}

// While the chosen warehouse is the active one, it goes by the local name.
export function warehouseLabel(
  chosen: PickerOption | null,
  active: PickerOption | null,
): string | undefined {
  return chosen !== null && chosen.id === active?.id ? active.label : chosen?.label;
}
