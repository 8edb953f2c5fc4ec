import { RefreshCw } from "lucide-react";
import { keepPreviousData, useQuery, useQueryClient } from "@tanstack/react-query";
import { toast } from "sonner";
import { Badge } from "@/components/badge";
import { Button } from "@/components/button";
import { Card, CardContent } from "@/components/card";
import { PageHeader } from "@/components/page-header";
import { invoke } from "@/lib/transport";
import { failureText, SERVER_OR_CORE } from "@/lib/failure";
import type { QueuedOperation } from "@/lib/contract";
import { LOCAL } from "@/lib/data";
import { useSync } from "@/lib/sync";
import { cn } from "@/lib/utils";
import { syncProgressText } from "@/lib/sync-badge-look";
import { operationLabel, operationStatusLook } from "./operation-label";

async function readOutbox(): Promise<QueuedOperation[]> {
  const [queued, failed] = await Promise.all([invoke("outbox.queued"), invoke("outbox.failed")]);
  return [...queued, ...failed];
}

// The queued operations then the failed ones, read again whenever the queue changes (every
// change moves `pending` or, for a finished sync, `lastSyncAt`).
function useSyncQueue(lastSyncAt: number | null, pending: number) {
  const client = useQueryClient();
  const query = useQuery({
    queryKey: [LOCAL, "outbox", lastSyncAt, pending],
    queryFn: readOutbox,
    placeholderData: keepPreviousData,
  });
  return {
    items: query.data ?? [],
    loading: query.isPending,
    refresh: () => client.invalidateQueries({ queryKey: [LOCAL, "outbox"] }),
  };
}

function OperationCard({
  operation,
  onRetry,
  onDiscard,
}: {
  operation: QueuedOperation;
  onRetry: () => void;
  onDiscard: () => void;
}) {
  const status = operationStatusLook(operation.status);
  const failed = operation.status === "failed";
  return (
    <Card size="compact">
      <CardContent className="space-y-1.5">
        <div className="flex items-center justify-between gap-3">
          <span className="font-medium">{operationLabel(operation.opType)}</span>
          <Badge variant={status.variant}>{status.label}</Badge>
        </div>
        <div className="font-mono text-xs text-muted-foreground">
          {operation.method} {operation.endpoint}
        </div>
        {failed && operation.lastError ? (
          <div className="text-sm text-destructive">{operation.lastError}</div>
        ) : null}
        {failed ? (
          <div className="flex gap-2 pt-1">
            <Button variant="secondary" size="sm" onClick={onRetry}>
              Reintentar
            </Button>
            <Button variant="ghost" size="sm" onClick={onDiscard}>
              Descartar
            </Button>
          </div>
        ) : null}
      </CardContent>
    </Card>
  );
}

export function SyncPage() {
  const sync = useSync();
  const queue = useSyncQueue(sync.lastSyncAt, sync.pending);
  const syncing = sync.status === "syncing";
  const progress = syncing ? syncProgressText(sync.progress) : null;
  const failedCount = queue.items.filter((operation) => operation.status === "failed").length;

  async function act(action: () => Promise<unknown>) {
    try {
      await action();
    } catch (error) {
      toast.error(failureText(error, { shows: SERVER_OR_CORE }));
    }
    await queue.refresh();
  }

  async function retry(id: string) {
    await act(() => invoke("outbox.retry", { id }));
    void sync.syncNow();
  }

  const retryAll = () => act(() => invoke("outbox.retryAll"));
  const discard = (id: string) => act(() => invoke("outbox.discard", { id }));

  async function syncNow() {
    await sync.syncNow();
    await queue.refresh();
  }

  return (
    <div className="space-y-6">
      <PageHeader
        title="Sincronización"
        description="Operaciones pendientes de subir y las que fallaron."
        actions={
          <div className="flex gap-2">
            {failedCount >= 2 ? (
              <Button variant="secondary" size="sm" onClick={() => void retryAll()}>
                Reintentar todas
              </Button>
            ) : null}
            <Button variant="outline" size="sm" disabled={syncing} onClick={() => void syncNow()}>
              <RefreshCw className={cn(syncing && "animate-spin")} />
              Sincronizar ahora
            </Button>
          </div>
        }
      />
      {progress ? (
        <p role="status" className="text-sm text-muted-foreground">
          {progress}
        </p>
      ) : null}
      {queue.loading ? (
        <p className="text-sm text-muted-foreground">Cargando…</p>
      ) : queue.items.length === 0 ? (
        <p className="text-sm text-muted-foreground">No hay operaciones pendientes ni fallidas.</p>
      ) : (
        <div className="flex flex-col gap-3">
          {queue.items.map((operation) => (
            <OperationCard
              key={operation.id}
              operation={operation}
              onRetry={() => void retry(operation.id)}
              onDiscard={() => void discard(operation.id)}
            />
          ))}
        </div>
      )}
    </div>
  );
}
