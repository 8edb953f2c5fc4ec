import type { Column } from "@/components/data-table";
import { LocalListScreen, useListQuery } from "@/components/local-list-screen";
import { StatusBadge } from "@/components/status-badge";
import type { Unit } from "@/lib/contract";
import { useUnitsPage } from "./api/list-units";

const COLUMNS: Column<Unit>[] = [
  {
    key: "code",
    header: "Código",
    cell: (unit) => <span className="font-medium">{unit.code}</span>,
  },
  { key: "name", header: "Nombre" },
  {
    key: "symbol",
    header: "Símbolo",
    cell: (unit) => unit.symbol || <span className="text-muted-foreground">—</span>,
  },
  { key: "active", header: "Estado", cell: (unit) => <StatusBadge value={unit.active} /> },
];

export function UnitsListPage() {
  const { q, page } = useListQuery();
  return (
    <LocalListScreen
      title="Unidades"
      description="Unidades de medida de tu empresa."
      create={{ to: "/catalog/units/new", label: "Nueva unidad" }}
      searchPlaceholder="Buscar por nombre o código…"
      columns={COLUMNS}
      read={useUnitsPage(q, page)}
      rowKey={(unit) => unit.id}
      queuedPath={(unit) => `/units/${unit.id}`}
      rowLink={(unit) => `/catalog/units/${unit.id}/edit`}
      empty="No hay unidades en caché local. Sincroniza para obtener datos."
      placeholderRows={8}
      page={page}
    />
  );
}
