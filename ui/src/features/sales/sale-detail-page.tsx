import { Printer } from "lucide-react";
import { useParams } from "react-router";
import { Button } from "@/components/button";
import { BackLink } from "@/components/back-link";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/card";
import { ConnectionRequired } from "@/components/connection-required";
import { DataTable, type Column } from "@/components/data-table";
import { LabelValue } from "@/components/label-value";
import { LoadingPlaceholder } from "@/components/loading-placeholder";
import { PageHeader } from "@/components/page-header";
import { StatusBadge } from "@/components/status-badge";
import { formatMoney, formatQuantity } from "@/lib/format";
import { hasPermission } from "@/lib/permissions";
import { useSession } from "@/lib/session";
import { invoke } from "@/lib/transport";
import { useSale } from "./api/sale";
import { salesOrderTicket } from "./ticket";
import { TicketPaperSelect } from "./ticket-paper";
import { printTicket } from "./ticket-print";
import {
  SALES_CURRENCY,
  SALES_ORDER_STATUS,
  dayText,
  percentText,
  statusLabel,
  type SalesOrder,
  type SalesOrderLine,
} from "./sales-order";

// A figure column: heading and figures at the right, each figure on one line.
function figure(
  key: string,
  header: string,
  text: (line: SalesOrderLine) => string,
): Column<SalesOrderLine> {
  return {
    key,
    header,
    align: "right",
    cell: (line) => <span className="whitespace-nowrap">{text(line)}</span>,
  };
}

const LINE_COLUMNS: Column<SalesOrderLine>[] = [
  {
    key: "product_ref",
    header: "Producto",
    cell: (line) => <span className="font-medium">{line.product_ref}</span>,
  },
  { key: "description", header: "Descripción" },
  figure("quantity", "Cantidad", (line) => formatQuantity(line.quantity)),
  figure("unit_price", "Precio", (line) => formatMoney(line.unit_price)),
  figure("discount_percent", "Dto. %", (line) => percentText(line.discount_percent)),
  figure("tax_percent", "IVA %", (line) => percentText(line.tax_percent)),
  figure("line_total", "Total", (line) => formatMoney(line.line_total)),
];

// The names the ticket prints come from the local cache; a warehouse or unit not cached reads
// as its number or as "unidad".
async function printOrderTicket(order: SalesOrder, business: string | null) {
  const warehouse =
    order.warehouse_id === null
      ? null
      : await invoke("warehouses.get", { id: order.warehouse_id }).catch(() => null);
  const unitIds = [...new Set(order.lines.flatMap((line) => line.unit_id ?? []))];
  const units = await Promise.all(
    unitIds.map((id) => invoke("units.get", { id }).catch(() => null)),
  );
  const unitNames = new Map(units.flatMap((unit) => (unit ? [[unit.id, unit.name] as const] : [])));
  await printTicket(
    salesOrderTicket(order, {
      business,
      warehouse: warehouse?.name ?? `#${order.warehouse_id ?? ""}`,
      unitNames,
    }),
  );
}

export function SaleDetailPage() {
  const { user } = useSession();
  const read = useSale(useParams().id);
  if (read.offline) return <ConnectionRequired />;
  if (!user || !hasPermission(user.permissions, "sales_orders.view")) {
    return <p className="text-sm text-muted-foreground">Sin acceso a ventas.</p>;
  }
  if (read.isLoading) return <LoadingPlaceholder rows={6} />;
  const order = read.data as SalesOrder | null | undefined;
  if (!order) return <p className="text-sm text-muted-foreground">Pedido no encontrado.</p>;
  return (
    <div className="space-y-5">
      <BackLink to="/erp/sales">Ventas</BackLink>
      <PageHeader
        title={order.code}
        description={statusLabel(order.status) ?? undefined}
        actions={
          <div className="flex items-center gap-3">
            <TicketPaperSelect />
            <Button
              type="button"
              variant="outline"
              onClick={() => void printOrderTicket(order, user.business ?? null)}
            >
              <Printer />
              Imprimir ticket
            </Button>
          </div>
        }
      />
      <Card>
        <CardHeader className="flex flex-row items-center justify-between">
          <CardTitle>Detalles</CardTitle>
          <StatusBadge value={order.status} map={SALES_ORDER_STATUS} />
        </CardHeader>
        <CardContent className="grid gap-4 sm:grid-cols-4">
          <LabelValue label="Almacén" value={`#${order.warehouse_id ?? ""}`} />
          <LabelValue label="Fecha" value={dayText(order.created_at)} />
          <LabelValue label="Moneda" value={SALES_CURRENCY} />
          <LabelValue label="Total" value={formatMoney(order.total)} />
          {order.notes ? (
            <div className="sm:col-span-4">
              <LabelValue label="Notas" value={order.notes} />
            </div>
          ) : null}
        </CardContent>
      </Card>
      <h2 className="text-lg font-semibold">Líneas</h2>
      {order.lines.length === 0 ? (
        <p className="text-sm text-muted-foreground">Sin líneas.</p>
      ) : (
        <DataTable columns={LINE_COLUMNS} rows={order.lines} rowKey={(line) => line.id} />
      )}
    </div>
  );
}
