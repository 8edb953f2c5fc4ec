import { useQueryClient } from "@tanstack/react-query";
import type { OperationRequest } from "@/lib/contract";
import { SERVER } from "@/lib/data";
import { useOutboxMutation } from "@/lib/outbox-mutation";
import { quickStockPayload, type StockEntry, type StockMode } from "../quick-stock";

export interface QuickStockInput {
  productId: number;
  warehouseId: number;
  mode: StockMode;
  entry: StockEntry;
}

function buildQuickStock(input: QuickStockInput): Promise<OperationRequest> {
  return Promise.resolve({
    type: "inventory.quick_stock",
    ids: { productId: input.productId },
    payload: quickStockPayload(input.warehouseId, input.mode, input.entry),
  });
}

// After a write the server's figures read so far are old: choosing the product again reads anew.
export function useQuickStock() {
  const client = useQueryClient();
  const mutation = useOutboxMutation(buildQuickStock);
  return {
    ...mutation,
    submit: async (input: QuickStockInput) => {
      const outcome = await mutation.mutateAsync(input);
      client.removeQueries({ queryKey: [SERVER, "products.fetch"] });
      return outcome;
    },
  };
}
