import { useServerRead } from "@/lib/data";

// The product's units as the server has them; offline or on a failure, none.
export function useProductUnits(productId: number, enabled: boolean) {
  const read = useServerRead("products.fetch", enabled ? { id: productId } : null);
  return { ...read, units: read.isError ? [] : (read.data?.units ?? []) };
}
