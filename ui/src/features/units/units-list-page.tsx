import { Plus, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { Link, useSearchParams } from "react-router";
import { Button } from "@/components/button";
import { DataTable, type Column } from "@/components/data-table";
import { LoadingPlaceholder } from "@/components/loading-placeholder";
import { PageHeader } from "@/components/page-header";
import { Pagination } from "@/components/pagination";
import { SearchBox } from "@/components/search-box";
import { StatusBadge } from "@/components/status-badge";
import { invoke, type Page, type Unit } from "@/lib/core";
import { lastPage, pageFromQuery } from "@/lib/query";
import { useSync } from "@/lib/sync";

const PER_PAGE = 25;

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

// Reads the local cache only; the rows shown stay until a later read succeeds. The placeholder
// covers the first read only, so that a search does not pull the search box from under the
// user's fingers.
function useUnitsPage(q: string, page: number, lastSyncAt: number | null) {
  const [data, setData] = useState<Page<Unit>>({ rows: [], total: 0 });
  const [loading, setLoading] = useState(true);
  const [reads, setReads] = useState(0);

  useEffect(() => {
    let current = true;
    invoke("units.list", { q: q || undefined, page, perPage: PER_PAGE })
      .then(
        (result) => current && setData(result),
        () => undefined,
      )
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [q, page, lastSyncAt, reads]);

  const reread = useCallback(() => setReads((n) => n + 1), []);
  return { ...data, loading, reread };
}

export function UnitsListPage() {
  const [query] = useSearchParams();
  const q = query.get("q") ?? "";
  const page = pageFromQuery(query.get("page"));
  const sync = useSync();
  const units = useUnitsPage(q, page, sync.lastSyncAt);

  if (units.loading) return <LoadingPlaceholder rows={8} />;

  function syncAndReread() {
    units.reread();
    void sync.syncNow();
  }

  return (
    <div className="space-y-5">
      <PageHeader
        title="Unidades"
        description="Unidades de medida de tu empresa."
        actions={
          <>
            <Button variant="secondary" onClick={syncAndReread}>
              <RefreshCw />
              Sincronizar
            </Button>
            <Button asChild>
              <Link to="/catalog/units/new">
                <Plus />
                Nueva unidad
              </Link>
            </Button>
          </>
        }
      />
      <SearchBox placeholder="Buscar por nombre o código…" />
      <DataTable
        columns={COLUMNS}
        rows={units.rows}
        rowKey={(unit) => unit.id}
        rowLink={(unit) => `/catalog/units/${unit.id}/edit`}
        empty="No hay unidades en caché local. Sincroniza para obtener datos."
        emptyAction={
          <Button variant="outline" onClick={() => void sync.syncNow()}>
            <RefreshCw />
            Sincronizar ahora
          </Button>
        }
      />
      <Pagination page={page} lastPage={lastPage(units.total, PER_PAGE)} />
    </div>
  );
}
