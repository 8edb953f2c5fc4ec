import { useMutation, useQueryClient } from "@tanstack/react-query";
import { invoke } from "./transport";
import { LOCAL, SERVER } from "./data";

interface Change {
  productId: number;
  unitId: number;
}

// Giving a product a unit or taking one away changes both what the server lists for it and the
// units the local cache holds for it, so both are read again.
function useProductUnitChange(command: "products.addUnit" | "products.removeUnit") {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (change: Change) => invoke(command, change),
    onSuccess: () =>
      Promise.all([
        client.invalidateQueries({ queryKey: [SERVER, "products.fetch"] }),
        client.invalidateQueries({ queryKey: [LOCAL, "products.units"] }),
      ]),
  });
}

export function useAddProductUnit() {
  return useProductUnitChange("products.addUnit");
}

export function useRemoveProductUnit() {
  return useProductUnitChange("products.removeUnit");
}
