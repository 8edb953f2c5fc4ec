import { useQueryClient } from "@tanstack/react-query";
import { invoke } from "@/lib/transport";
import type { OperationRequest, ServerProduct } from "@/lib/contract";
import { SERVER } from "@/lib/data";
import { useKeptServerRead } from "@/lib/kept-read";
import { useOutboxMutation } from "@/lib/outbox-mutation";
import { stockItemId } from "../quick-stock";
import { knownQuantity, minimumPayload } from "../stock-alerts";
import { stockAlertsArgs } from "../stock-alerts-reads";

// The figures and the rows below minimum of the active warehouse, all warehouses without one; the
// last ones kept are drawn first and stand in while the server works them out again.
export function useInventoryMetrics(warehouseId: number | null) {
  return useKeptServerRead("metrics.inventory", stockAlertsArgs(warehouseId), {
    serverAfterKept: true,
  });
}

export interface MinimumInput {
  productId: number;
  warehouseId: number;
  online: boolean;
  levels: { minimo: number; reposicion: number | null };
}

async function buildMinimum(input: MinimumInput): Promise<OperationRequest> {
  let fromServer: ServerProduct | null = null;
  if (input.online) {
    fromServer = await invoke("products.fetch", { id: input.productId }).catch(() => null);
  }
  const cached = fromServer
    ? null
    : await invoke("stock.get", { id: stockItemId(input.productId, input.warehouseId) }).catch(
        () => null,
      );
  return {
    type: "stock_minimum.upsert",
    ids: { productId: input.productId },
    payload: minimumPayload(
      input.warehouseId,
      knownQuantity(fromServer, cached, input.warehouseId),
      input.levels,
    ),
  };
}

// A saved minimum changes the rows below minimum: the screen reads them again.
export function useSaveMinimum() {
  const client = useQueryClient();
  const mutation = useOutboxMutation(buildMinimum);
  return {
    ...mutation,
    save: async (input: MinimumInput) => {
      const outcome = await mutation.mutateAsync(input);
      void client.invalidateQueries({ queryKey: [SERVER, "metrics.inventory"] });
      return outcome;
    },
  };
}
