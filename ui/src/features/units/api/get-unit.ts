import { useLocalRecord } from "@/lib/data";

// `id` null: the create route, nothing to read.
export function useUnit(id: number | null) {
  return useLocalRecord("units.get", { id: id ?? 0 }, id !== null);
}
