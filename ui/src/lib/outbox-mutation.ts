import { useMutation } from "@tanstack/react-query";
import { useOnline } from "./connection";
import { invoke } from "./transport";
import type { OperationRequest } from "./contract";

export interface OutboxOutcome {
  // What became of this request, which words the toast: recorded by the server (false), or only
  // queued, which also happens online when the direct send finds no server.
  queued: boolean;
  // The server's answer when it recorded the request.
  result?: unknown;
}

// The one way a screen writes: sent at once while online, queued offline or when the server
// cannot be reached; the server's refusal rejects and nothing is queued. The core's operation
// table says which operations are never queued (they reject offline, in Spanish).
export async function writeOrQueue(
  operation: OperationRequest,
  online: boolean,
): Promise<OutboxOutcome> {
  const answer = await invoke("ops.writeOrQueue", { ...operation, online });
  return { queued: answer.queued, result: answer.result };
}

// Stock, minimum, transfer, quick-product and sale operations: built first (a refusal of the
// builder sends and queues nothing), then written. The core asks for a sync after a send.
export function useOutboxMutation<Input>(build: (input: Input) => Promise<OperationRequest>) {
  const online = useOnline();
  return useMutation({
    mutationFn: async (input: Input): Promise<OutboxOutcome> =>
      writeOrQueue(await build(input), online),
  });
}
