import { activeWarehouseName, useActiveWarehouse } from "@/lib/active-warehouse";
import type { PickerOption } from "@/lib/contract";

export { useProductSearch, useWarehouseSearch } from "@/lib/picker-search";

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
