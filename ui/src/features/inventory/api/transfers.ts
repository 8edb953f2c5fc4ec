import { useQueryClient } from "@tanstack/react-query";
import type { OperationRequest } from "@/lib/contract";
import { SERVER, useServerRead } from "@/lib/data";
import { useOutboxMutation } from "@/lib/outbox-mutation";

export function useTransfersPage(page: number) {
  return useServerRead("transfers.list", { page });
}

export interface NewTransfer {
  product_id: number;
  from_warehouse_id: number;
  to_warehouse_id: number;
  cantidad: number;
}

function buildTransfer(transfer: NewTransfer): Promise<OperationRequest> {
  return Promise.resolve({
    type: "warehouse_transfer.create",
    payload: { ...transfer },
  });
}

export function useCreateTransfer() {
  const client = useQueryClient();
  const mutation = useOutboxMutation(buildTransfer);
  return {
    ...mutation,
    create: async (transfer: NewTransfer) => {
      const outcome = await mutation.mutateAsync(transfer);
      void client.invalidateQueries({ queryKey: [SERVER, "transfers.list"] });
      return outcome;
    },
  };
}
