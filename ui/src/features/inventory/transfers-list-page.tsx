import { Plus } from "lucide-react";
import { Link, useSearchParams } from "react-router";
import { Button } from "@/components/button";
import { ConnectionRequired } from "@/components/connection-required";
import { DataTable, type Column } from "@/components/data-table";
import { PageHeader } from "@/components/page-header";
import { Pagination } from "@/components/pagination";
import { Skeleton } from "@/components/skeleton";
import { useOnline } from "@/lib/connection";
import type { Transfer } from "@/lib/contract";
import { hasPermission } from "@/lib/permissions";
import { pageFromQuery } from "@/lib/query";
import { useSession } from "@/lib/session";
import { useTransfersPage } from "./api/transfers";
import { transferDate, transferProduct, transferQuantity } from "./transfers";

const COLUMNS: Column<Transfer>[] = [
  { key: "id", header: "#", cell: (t) => <span className="font-medium">#{t.id}</span> },
  { key: "product", header: "Producto", cell: transferProduct },
  { key: "quantity", header: "Cantidad", align: "right", cell: transferQuantity },
  { key: "from", header: "Origen", cell: (t) => `Almacén #${t.from_warehouse_id ?? ""}` },
  { key: "to", header: "Destino", cell: (t) => `Almacén #${t.to_warehouse_id ?? ""}` },
  { key: "date", header: "Fecha", cell: (t) => transferDate(t.created_at) },
];

export function TransfersListPage() {
  const online = useOnline();
  const { user } = useSession();
  if (!online) return <ConnectionRequired />;
  if (!user || !hasPermission(user.permissions, "inventory.view")) {
    return <p className="text-sm text-muted-foreground">Sin acceso a traslados.</p>;
  }
  return (
    <TransfersList canCreate={hasPermission(user.permissions, "inventory.warehouse_transfer")} />
  );
}

function TransfersList({ canCreate }: { canCreate: boolean }) {
  const [query] = useSearchParams();
  const page = pageFromQuery(query.get("page"));
  const read = useTransfersPage(page);
  const answer = read.isError ? undefined : read.data;

  return (
    <div data-list-screen className="flex h-full flex-col gap-5">
      <PageHeader
        title="Traslados entre almacenes"
        description="Mueve stock entre almacenes. El traslado se aplica de inmediato."
        actions={
          canCreate ? (
            <Button asChild>
              <Link to="/inventory/warehouse-transfers/new">
                <Plus />
                Nuevo traslado
              </Link>
            </Button>
          ) : null
        }
      />
      {read.isPending ? (
        <div className="space-y-2" aria-busy="true">
          {Array.from({ length: 6 }, (_, index) => (
            <Skeleton key={index} className="h-10 w-full" />
          ))}
        </div>
      ) : (
        <>
          <DataTable
            columns={COLUMNS}
            rows={answer?.data ?? []}
            rowKey={(t) => t.id}
            empty="No hay traslados."
          />
          <Pagination page={page} lastPage={answer?.meta?.last_page ?? 1} />
        </>
      )}
    </div>
  );
}
