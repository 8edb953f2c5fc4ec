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
import { waitingOperationsText } from "@/lib/waiting-operations";
import { LOCAL } from "@/lib/data";
import { useSync } from "@/lib/sync";
import { cn } from "@/lib/utils";
import { operationStatusLook } from "@/lib/operation-status";
import { syncProgressText } from "@/lib/sync-badge-look";
import {
  describeOperation,
  productOfEndpoint,
  type KnownProduct,
  type OperationDescription,
  type OperationNames,
} from "./operation-description";

interface SyncQueue {
  items: QueuedOperation[];
  names: OperationNames;
  // Other users' waiting operations: who and how many, never what.
  others: { user: string; count: number }[];
}

function idsIn(items: QueuedOperation[]) {
  const warehouses = new Set<number>();
  const products = new Set<number>();
  const add = (set: Set<number>, value: unknown) => {
    if (typeof value === "number" && Number.isInteger(value) && value > 0) set.add(value);
  };
  for (const { payload, endpoint } of items) {
    for (const key of ["warehouse_id", "from_warehouse_id", "to_warehouse_id"]) {
      add(warehouses, payload[key]);
    }
    add(products, payload.product_id);
    add(products, productOfEndpoint(endpoint));
    if (Array.isArray(payload.items)) {
      for (const item of payload.items as Record<string, unknown>[]) add(products, item.product_id);
    }
  }
  return { warehouses: [...warehouses], products: [...products] };
}

async function knownProduct(id: number): Promise<[number, KnownProduct | null]> {
  const [product, units] = await Promise.all([
    invoke("products.get", { id }).catch(() => null),
    invoke("products.units", { productId: id }).catch(() => []),
  ]);
  if (!product) return [id, null];
  return [
    id,
    { name: product.name, salePrice: product.sale_price, bulkPrice: product.bulk_price, units },
  ];
}

// The names an operation's ids stand for, from the local cache.
async function readNames(items: QueuedOperation[]): Promise<OperationNames> {
  const ids = idsIn(items);
  const [warehouses, products] = await Promise.all([
    Promise.all(
      ids.warehouses.map(async (id) => {
        const warehouse = await invoke("warehouses.get", { id }).catch(() => null);
        return [id, warehouse?.name ?? null] as const;
      }),
    ),
    Promise.all(ids.products.map(knownProduct)),
  ]);
  const warehouseNames = new Map(warehouses);
  const productNames = new Map(products);
  return {
    warehouse: (id) => warehouseNames.get(id) ?? null,
    product: (id) => productNames.get(id) ?? null,
  };
}

async function readOutbox(): Promise<SyncQueue> {
  const [queued, failed, waiting] = await Promise.all([
    invoke("outbox.queued"),
    invoke("outbox.failed"),
    invoke("outbox.waiting").catch(() => null),
  ]);
  const items = [...queued, ...failed];
  return { items, names: await readNames(items), others: waiting?.others ?? [] };
}

const NO_NAMES: OperationNames = { warehouse: () => null, product: () => null };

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
    items: query.data?.items ?? [],
    names: query.data?.names ?? NO_NAMES,
    others: query.data?.others ?? [],
    loading: query.isPending,
    refresh: () => client.invalidateQueries({ queryKey: [LOCAL, "outbox"] }),
  };
}

function OperationCard({
  operation,
  description,
  onRetry,
  onDiscard,
}: {
  operation: QueuedOperation;
  description: OperationDescription;
  onRetry: () => void;
  onDiscard: () => void;
}) {
  const status = operationStatusLook(operation.status);
  const failed = operation.status === "failed";
  return (
    <Card size="compact">
      <CardContent className="space-y-1.5">
        <div className="flex items-center justify-between gap-3">
          <span className="font-medium">{description.title}</span>
          <Badge variant={status.variant}>{status.label}</Badge>
        </div>
        {description.where ? <div className="text-sm">{description.where}</div> : null}
        {description.amount ? <div className="text-sm">{description.amount}</div> : null}
        <div className="text-xs text-muted-foreground">{description.when}</div>
        <details className="text-xs text-muted-foreground">
          <summary className="cursor-pointer select-none">Detalles</summary>
          <span className="font-mono">{description.technical}</span>
        </details>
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
      {queue.others.map((waiting) => (
        <p key={waiting.user} role="note" className="text-sm text-muted-foreground">
          {waitingOperationsText(waiting)}
        </p>
      ))}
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
              description={describeOperation(operation, queue.names)}
              onRetry={() => void retry(operation.id)}
              onDiscard={() => void discard(operation.id)}
            />
          ))}
        </div>
      )}
    </div>
  );
}
