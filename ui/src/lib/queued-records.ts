import { useMemo } from "react";
import { useLocalRecord } from "./data";

// The endpoints of the records with a change waiting in the queue ("/warehouses/12").
export function useQueuedEndpoints(): ReadonlySet<string> {
  const queued = useLocalRecord("outbox.queued", undefined);
  return useMemo(() => new Set((queued.data ?? []).map((op) => op.endpoint)), [queued.data]);
}

// Whether a change of the record at `endpoint` ("/warehouses/12") waits in the queue.
export function useIsQueued(endpoint: string): boolean {
  return useQueuedEndpoints().has(endpoint);
}
