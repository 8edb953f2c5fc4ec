import { Card, CardContent, CardHeader, CardTitle } from "@/components/card";
import { ConnectionRequired } from "@/components/connection-required";
import { DataTable, type Column } from "@/components/data-table";
import { PageHeader } from "@/components/page-header";
import { Skeleton } from "@/components/skeleton";
import { useActiveWarehouse } from "@/lib/active-warehouse";
import { useOnline } from "@/lib/connection";
import { formatMoney, formatQuantity } from "@/lib/format";
import { keptNote } from "@/lib/kept-note";
import { hasPermission } from "@/lib/permissions";
import { useSession } from "@/lib/session";
import { useInventoryMetrics } from "./api/stock-alerts";
import { MinimumDialog } from "./minimum-dialog";
import { lowStockRows, stockStats, type LowStockRow } from "./stock-alerts";

const COLUMNS: Column<LowStockRow>[] = [
  {
    key: "product",
    header: "Producto",
    cell: (row) => <span className="font-medium">{row.product_name || `#${row.product_id}`}</span>,
  },
  {
    key: "on_hand",
    header: "Existencias",
    align: "right",
    cell: (row) => formatQuantity(row.on_hand),
  },
  {
    key: "min",
    header: "Mínimo",
    align: "right",
    cell: (row) => formatQuantity(row.min_quantity_base),
  },
];

const REORDER_COLUMN: Column<LowStockRow> = {
  key: "reorder",
  header: "Reposición",
  align: "right",
  cell: (row) => formatQuantity(row.reorder),
};

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <Card size="compact">
      <CardHeader>
        <CardTitle className="text-sm font-medium text-muted-foreground">{label}</CardTitle>
      </CardHeader>
      <CardContent className="text-2xl font-semibold tabular-nums">{value}</CardContent>
    </Card>
  );
}

export function StockAlertsPage() {
  const online = useOnline();
  const { user } = useSession();
  if (!online) return <ConnectionRequired />;
  if (!user || !hasPermission(user.permissions, "inventory.view")) {
    return <p className="text-sm text-muted-foreground">Sin acceso a inventario.</p>;
  }
  return <StockAlerts canManage={hasPermission(user.permissions, "inventory.manage_minimums")} />;
}

function StockAlerts({ canManage }: { canManage: boolean }) {
  const { id: warehouseId } = useActiveWarehouse();
  const metrics = useInventoryMetrics(warehouseId);
  const data = metrics.isError ? undefined : metrics.data;
  const rows = lowStockRows(data);
  const stats = stockStats(data);
  // The reorder quantity is shown where someone set one.
  const columns = rows.some((row) => row.reorder !== null) ? [...COLUMNS, REORDER_COLUMN] : COLUMNS;

  return (
    <div data-list-screen className="flex h-full flex-col gap-5">
      <PageHeader
        title="Alertas de stock"
        description="Existencias por debajo del mínimo y valor del inventario."
        actions={canManage ? <MinimumDialog /> : null}
      />
      {metrics.isPending ? (
        <div className="space-y-2" aria-busy="true">
          {Array.from({ length: 6 }, (_, index) => (
            <Skeleton key={index} className="h-10 w-full" />
          ))}
        </div>
      ) : (
        <>
          {metrics.keptAt !== null ? (
            <p className="text-sm text-muted-foreground">{keptNote(metrics.keptAt)}</p>
          ) : null}
          <div className="grid grid-cols-2 gap-4">
            <Figure
              label="Productos bajo mínimo"
              value={stats ? String(stats.products_below_minimum) : "—"}
            />
            <Figure label="Valor del stock" value={formatMoney(stats?.stock_value)} />
          </div>
          <DataTable
            columns={columns}
            rows={rows}
            rowKey={(row) => `${row.warehouse_id}-${row.product_id}`}
            empty="Sin productos bajo mínimo."
            windowed
          />
        </>
      )}
    </div>
  );
}
