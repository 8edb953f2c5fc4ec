import { useRecordToEdit } from "@/lib/data";

// `id` null: the create route, nothing to read.
export function useUnit(id: number | null) {
  return useRecordToEdit("units.get", { id: id ?? 0 }, id !== null);
}
