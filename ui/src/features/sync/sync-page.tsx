import { RefreshCw } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { Badge } from "@/components/badge";
import { Button } from "@/components/button";
import { Card, CardContent } from "@/components/card";
import { PageHeader } from "@/components/page-header";
import { invoke, type QueuedOperation } from "@/lib/core";
import { useSync } from "@/lib/sync";
import { cn } from "@/lib/utils";
import { operationLabel, operationStatusLook } from "./operation-label";

async function readOutbox(): Promise<QueuedOperation[]> {
  const [queued, failed] = await Promise.all([invoke("outbox.queued"), invoke("outbox.failed")]);
  return [...queued, ...failed];
}

// The queued operations then the failed ones. A failing read leaves the list as it was.
function useSyncQueue(lastSyncAt: number | null) {
  const [items, setItems] = useState<QueuedOperation[]>([]);
  const [loading, setLoading] = useState(true);

  const refresh = useCallback(async () => {
    try {
      setItems(await readOutbox());
    } catch {
      // keep what is on screen
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void refresh();
  }, [refresh, lastSyncAt]);

  return { items, loading, refresh };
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
  const queue = useSyncQueue(sync.lastSyncAt);
  const syncing = sync.status === "syncing";

  async function retry(id: string) {
    try {
      await invoke("outbox.retry", { id });
    } catch {
      return;
    }
    await queue.refresh();
    void sync.syncNow();
  }

  async function discard(id: string) {
    try {
      await invoke("outbox.discard", { id });
    } catch {
      return;
    }
    await queue.refresh();
  }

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
          <Button variant="outline" size="sm" disabled={syncing} onClick={() => void syncNow()}>
            <RefreshCw className={cn(syncing && "animate-spin")} />
            Sincronizar ahora
          </Button>
        }
      />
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
