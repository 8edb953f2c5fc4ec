import { useLocalRecord, useRecordToEdit } from "@/lib/data";

// A route id that is not a number reads nothing and counts as not found.
const readable = (id: number | null): id is number => id !== null && Number.isInteger(id);

export function useWarehouse(id: number | null) {
  return useLocalRecord("warehouses.get", { id: readable(id) ? id : 0 }, readable(id));
}

export function useWarehouseToEdit(id: number | null) {
  return useRecordToEdit("warehouses.get", { id: readable(id) ? id : 0 }, readable(id));
}
