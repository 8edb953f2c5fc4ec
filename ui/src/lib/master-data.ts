import { invoke } from "./transport";
import type { OperationRequest } from "./contract";

// Master data (units, warehouses, products, users) is decided at submit: online the server
// answers at once and its refusal shows in the form; offline the change waits in the outbox.
export async function sendOrQueue(operation: OperationRequest, online: boolean): Promise<boolean> {
  if (online) {
    await invoke("ops.send", operation);
    return false;
  }
  await invoke("ops.queue", operation);
  return true;
}
