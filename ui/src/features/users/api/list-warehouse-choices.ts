import { useLocalRecord } from "@/lib/data";

// Every warehouse, active or not, in name order, for the seller's warehouse.
export function useWarehouseChoices() {
  return useLocalRecord("warehouses.list", { perPage: 500 });
}
