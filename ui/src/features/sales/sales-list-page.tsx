import { BarChart3, Plus } from "lucide-react";
import { Link } from "react-router";
import { Button } from "@/components/button";
import { ConnectionRequired } from "@/components/connection-required";
import { DataTable, type Column } from "@/components/data-table";
import { LoadingPlaceholder } from "@/components/loading-placeholder";
import { PageHeader } from "@/components/page-header";
import { Pagination } from "@/components/pagination";
import { useListQuery } from "@/components/local-list-screen";
import { useServerRead } from "@/lib/data";
import { formatMoney } from "@/lib/format";
import { hasPermission } from "@/lib/permissions";
import { useSession } from "@/lib/session";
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

export function SalesListPage() {
  const { user } = useSession();
  const { page } = useListQuery();
  const read = useServerRead("sales.list", { page });
  if (read.offline) return <ConnectionRequired />;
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
