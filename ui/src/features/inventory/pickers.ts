import { activeWarehouseName, useActiveWarehouse } from "@/lib/active-warehouse";
import { invoke, type PickerOption } from "@/lib/core";

// The product and warehouse choices of the stock screens search the server.
export const searchProducts = (text: string) => invoke("products.search", { q: text });
export const searchWarehouses = (text: string) => invoke("warehouses.search", { q: text });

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
