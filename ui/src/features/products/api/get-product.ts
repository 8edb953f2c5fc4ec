import { useLocalRecord } from "@/lib/data";

// A route id that is not a number reads nothing and counts as not found.
export function useProduct(id: number | null) {
  const valid = id !== null && Number.isInteger(id);
  return useLocalRecord("products.get", { id: valid ? id : 0 }, valid);
}
