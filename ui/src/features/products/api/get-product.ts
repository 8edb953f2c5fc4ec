import { useLocalRecord, useRecordToEdit } from "@/lib/data";

// A route id that is not a number reads nothing and counts as not found.
const readable = (id: number | null): id is number => id !== null && Number.isInteger(id);

export function useProduct(id: number | null) {
  return useLocalRecord("products.get", { id: readable(id) ? id : 0 }, readable(id));
}

export function useProductToEdit(id: number | null) {
  return useRecordToEdit("products.get", { id: readable(id) ? id : 0 }, readable(id));
}
