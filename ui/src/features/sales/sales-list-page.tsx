import { BarChart3, Plus } from "lucide-react";
import { Link } from "react-router";
import { Badge } from "@/components/badge";
import { Button } from "@/components/button";
import { ConnectionRequired } from "@/components/connection-required";
import { DataTable, type Column } from "@/components/data-table";
import { LoadingPlaceholder } from "@/components/loading-placeholder";
import { PageHeader } from "@/components/page-header";
import { Pagination } from "@/components/pagination";
import { useListQuery } from "@/components/local-list-screen";
import { formatMoney } from "@/lib/format";
import { operationStatusLook } from "@/lib/operation-status";
import { hasPermission } from "@/lib/permissions";
import { useSession } from "@/lib/session";
import { useQueuedSales } from "./api/queued-sales";
import { useSalesPage } from "./api/sales-list";
import type { QueuedSale } from "./queued-sale";
import { listDateText, type SalesOrder, type SalesPage } from "./sales-order";

const COLUMNS: Column<SalesOrder>[] = [
  {
    key: "code",
    header: "Código",
    cell: (order) => <span className="font-medium">{order.code}</span>,
  },
  { key: "created_at", header: "Fecha", cell: (order) => listDateText(order.created_at) },
  {
    key: "total",
    header: "Total",
    align: "right",
    cell: (order) => formatMoney(order.total),
  },
];

const QUEUED_COLUMNS: Column<QueuedSale>[] = [
  { key: "when", header: "Fecha" },
  { key: "warehouse", header: "Almacén" },
  { key: "lines", header: "Líneas", align: "right" },
  {
    key: "total",
    header: "Total",
    align: "right",
    cell: (sale) => (
      <>
        {sale.total}
        {sale.partial ? (
          <span className="ml-1 text-xs text-muted-foreground">(parcial)</span>
        ) : null}
      </>
    ),
  },
  {
    key: "status",
    header: "Estado",
    cell: (sale) => {
      const look = operationStatusLook(sale.status);
      return (
        <div className="space-y-1">
          <Badge variant={look.variant}>{look.label}</Badge>
          {sale.reason ? <p className="text-xs text-destructive">{sale.reason}</p> : null}
        </div>
      );
    },
  },
  {
    key: "sync",
    header: "",
    cell: () => (
      <Link to="/sync" className="text-primary hover:underline">
        Sincronización
      </Link>
    ),
  },
];

// The sales this device has not got recorded yet: they are no sales of the server's list until
// the queue sends them, and a person should not think them lost.
function QueuedSales({ sales }: { sales: QueuedSale[] }) {
  if (sales.length === 0) return null;
  return (
    <section aria-labelledby="queued-sales" className="space-y-3">
      <h2 id="queued-sales" className="text-sm font-medium">
        Pendientes de enviar
      </h2>
      <DataTable columns={QUEUED_COLUMNS} rows={sales} rowKey={(sale) => sale.id} />
    </section>
  );
}

export function SalesListPage() {
  const { user } = useSession();
  const { page } = useListQuery();
  const read = useSalesPage(page);
  const queued = useQueuedSales() ?? [];
  if (read.offline) {
    return (
      <div className="space-y-5">
        <QueuedSales sales={queued} />
        <ConnectionRequired />
      </div>
    );
  }
  if (!user || !hasPermission(user.permissions, "sales_orders.view")) {
    return <p className="text-sm text-muted-foreground">Sin acceso a ventas.</p>;
  }
  const answer = read.data as SalesPage | undefined;
  return (
    <div data-list-screen className="flex h-full flex-col gap-5">
      <PageHeader
        title="Ventas"
        description="Registro de ventas realizadas."
        actions={
          <>
            {hasPermission(user.permissions, "sales_orders.create") ? (
              <Button asChild>
                <Link to="/erp/sales/quick">
                  <Plus />
                  Generar venta
                </Link>
              </Button>
            ) : null}
            <Button asChild variant="outline">
              <Link to="/erp/sales/metrics">
                <BarChart3 />
                Métricas
              </Link>
            </Button>
          </>
        }
      />
      <QueuedSales sales={queued} />
      {read.isPending ? (
        <LoadingPlaceholder rows={6} />
      ) : (
        <>
          <DataTable
            columns={COLUMNS}
            rows={answer?.data ?? []}
            rowKey={(order) => order.id}
            rowLink={(order) => `/erp/sales/orders/${order.id}`}
            empty="No hay ventas"
            emptySubtext="Usa «Generar venta» para registrar la primera venta."
          />
          <Pagination page={page} lastPage={answer?.meta?.last_page ?? 1} />
        </>
      )}
    </div>
  );
}
