import type { Column } from "@/components/data-table";
import { LocalListScreen, useListQuery } from "@/components/local-list-screen";
import { StatusBadge } from "@/components/status-badge";
import type { Warehouse } from "@/lib/contract";
import { useWarehousesPage } from "./api/list-warehouses";

const COLUMNS: Column<Warehouse>[] = [
  {
    key: "code",
    header: "Código",
    cell: (warehouse) => <span className="font-medium">{warehouse.code}</span>,
  },
  { key: "name", header: "Nombre" },
  {
    key: "address",
    header: "Dirección",
    cell: (warehouse) => warehouse.address || <span className="text-muted-foreground">—</span>,
  },
  {
    key: "active",
    header: "Estado",
    cell: (warehouse) => <StatusBadge value={warehouse.active} />,
  },
];

export function WarehousesListPage() {
  const { q, page } = useListQuery();
  return (
    <LocalListScreen
      title="Almacenes"
      description="Lista de almacenes de tu empresa."
      create={{ to: "/warehouses/new", label: "Nuevo almacén" }}
      searchPlaceholder="Buscar por código o nombre…"
      columns={COLUMNS}
      read={useWarehousesPage(q, page)}
      rowKey={(warehouse) => warehouse.id}
      queuedPath={(warehouse) => `/warehouses/${warehouse.id}`}
      rowLink={(warehouse) => `/warehouses/${warehouse.id}`}
      empty="No hay almacenes en caché local. Sincroniza para obtener datos."
      placeholderRows={6}
      page={page}
    />
  );
}
