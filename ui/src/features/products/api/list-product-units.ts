import { useLocalRecord } from "@/lib/data";

// The product's units in the local cache, of which the form shows the base one.
export function useCachedProductUnits(productId: number | null) {
  const valid = productId !== null;
  return useLocalRecord("products.units", { productId: productId ?? 0 }, valid);
}
