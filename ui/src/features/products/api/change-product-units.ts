import { useMutation, useQueryClient } from "@tanstack/react-query";
import { invoke } from "@/lib/core";
import { SERVER } from "@/lib/data";

interface Change {
  productId: number;
  unitId: number;
}

// After a change the product's units are read again from the server.
function useProductUnitChange(command: "products.addUnit" | "products.removeUnit") {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (change: Change) => invoke(command, change),
    onSuccess: () => client.invalidateQueries({ queryKey: [SERVER, "products.fetch"] }),
  });
}

export function useAddProductUnit() {
  return useProductUnitChange("products.addUnit");
}

export function useRemoveProductUnit() {
  return useProductUnitChange("products.removeUnit");
}
