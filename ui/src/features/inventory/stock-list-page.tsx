import { ArrowLeftRight, RefreshCw, SlidersHorizontal } from "lucide-react";
import { Link, useSearchParams } from "react-router";
import { Button } from "@/components/button";
import { DataTable, type Column } from "@/components/data-table";
import { EmptyState } from "@/components/empty-state";
import { LoadingPlaceholder } from "@/components/loading-placeholder";
import { PageHeader } from "@/components/page-header";
import { Pagination } from "@/components/pagination";
import { useActiveWarehouse } from "@/lib/active-warehouse";
import type { StockItem } from "@/lib/contract";
import { lastPage, pageFromQuery } from "@/lib/query";
import { syncNow } from "@/lib/sync";
import { STOCK_PAGE_SIZE, useStockPage } from "./api/list-stock";
import { QueuedStockBadge } from "./queued-stock-badge";
import {
  pendingBadgeText,
  pulledAtText,
  shownQuantity,
  stockProductName,
  stockProductSku,
} from "./stock-display";

const COLUMNS: Column<StockItem>[] = [
  {
    key: "product",
    header: "Producto",
    cell: (item) => <span className="font-medium">{stockProductName(item)}</span>,
  },
  { key: "sku", header: "SKU", cell: stockProductSku },
  {
    key: "quantity",
    header: "Cantidad",
    align: "right",
    cell: (item) => {
      const pending = pendingBadgeText(item);
      return (
        <span className="inline-flex items-center justify-end gap-2 tabular-nums">
          {pending ? <QueuedStockBadge text={pending} /> : null}
          {shownQuantity(item)}
        </span>
      );
    },
  },
];

export function StockListPage() {
  const [query] = useSearchParams();
  const page = pageFromQuery(query.get("page"));
  const { id: warehouseId } = useActiveWarehouse();
  const read = useStockPage(warehouseId, page);

  if (warehouseId !== null && read.isPending) return <LoadingPlaceholder rows={8} />;
  const rows = warehouseId === null ? [] : (read.data?.rows ?? []);
  const total = warehouseId === null ? 0 : (read.data?.total ?? 0);
  const pulledAt = warehouseId === null ? null : pulledAtText(read.data?.pulledAt);

  function syncAndReread() {
    if (warehouseId !== null) void read.refetch();
    void syncNow();
  }

  return (
    <div data-list-screen className="flex h-full flex-col gap-5">
      <PageHeader
        title="Inventario"
        description="Stock actual del almacén activo."
        actions={
          <>
            <Button variant="outline" onClick={syncAndReread}>
              <RefreshCw />
              Sincronizar
            </Button>
            <Button variant="outline" asChild>
              <Link to="/inventory/quick-stock">
                <SlidersHorizontal />
                Cantidad rápida
              </Link>
            </Button>
            <Button variant="outline" asChild>
              <Link to="/inventory/warehouse-transfers">
                <ArrowLeftRight />
                Traslados
              </Link>
            </Button>
          </>
        }
      />
      {warehouseId === null ? (
        <EmptyState title="Selecciona un almacén activo en el selector lateral." />
      ) : (
        <>
          {pulledAt && rows.length > 0 ? (
            <p className="-mb-2 text-sm text-muted-foreground">{pulledAt}</p>
          ) : null}
          <DataTable
            columns={COLUMNS}
            rows={rows}
            rowKey={(item) => item.id ?? `pending-${item.product_id}`}
            empty="No hay stock en caché local. Sincroniza para obtener datos."
            emptyAction={
              <Button variant="outline" onClick={() => void syncNow()}>
                <RefreshCw />
                Sincronizar ahora
              </Button>
            }
          />
          <Pagination page={page} lastPage={lastPage(total, STOCK_PAGE_SIZE)} />
        </>
      )}
    </div>
  );
}
