import type { UseQueryResult } from "@tanstack/react-query";
import { Plus, RefreshCw } from "lucide-react";
import { Link, useSearchParams } from "react-router";
import { Button } from "@/components/button";
import { DataTable, defaultCell, type Column } from "@/components/data-table";
import { LoadingPlaceholder } from "@/components/loading-placeholder";
import { PageHeader } from "@/components/page-header";
import { Pagination } from "@/components/pagination";
import { SearchBox } from "@/components/search-box";
import type { Page } from "@/lib/contract";
import { lastPage, pageFromQuery } from "@/lib/query";
import { QueuedMark } from "@/components/queued-mark";
import { useQueuedEndpoints } from "@/lib/queued-records";
import { syncNow } from "@/lib/sync";

export const LIST_PAGE_SIZE = 25;

// The search text and page of a list, as the address holds them.
export function useListQuery(): { q: string; page: number } {
  const [query] = useSearchParams();
  return { q: query.get("q") ?? "", page: pageFromQuery(query.get("page")) };
}

// A record whose change waits in the queue says so beside its name (or its first column).
function withQueuedMark<Row>(columns: Column<Row>[], isQueued: (row: Row) => boolean) {
  const marked = columns.find((column) => column.key === "name") ?? columns[0];
  return columns.map((column) =>
    column !== marked
      ? column
      : {
          ...column,
          cell: (row: Row) => (
            <span className="inline-flex items-center gap-2">
              {column.cell ? column.cell(row) : defaultCell(row, column.key)}
              {isQueued(row) ? <QueuedMark /> : null}
            </span>
          ),
        },
  );
}

// A list of the local cache: header with "Sincronizar" and the create action, search box,
// table, pagination. It fills the window's height and only the table scrolls, so the pagination
// stays in sight in the smallest window.
export function LocalListScreen<Row>({
  title,
  description,
  create,
  searchPlaceholder,
  columns,
  read,
  rowKey,
  rowLink,
  empty,
  placeholderRows,
  page,
  queuedPath,
}: {
  title: string;
  description: string;
  create: { to: string; label: string };
  searchPlaceholder: string;
  columns: Column<Row>[];
  read: UseQueryResult<Page<Row>>;
  rowKey: (row: Row) => string | number;
  rowLink: (row: Row) => string;
  empty: string;
  placeholderRows: number;
  page: number;
  // The record's endpoint, so that a record with a change waiting in the queue says so.
  queuedPath?: (row: Row) => string;
}) {
  const queued = useQueuedEndpoints();
  if (read.isPending) return <LoadingPlaceholder rows={placeholderRows} />;
  const rows = read.data?.rows ?? [];
  const total = read.data?.total ?? 0;

  function syncAndReread() {
    void read.refetch();
    void syncNow();
  }

  return (
    <div data-list-screen className="flex h-full flex-col gap-5">
      <PageHeader
        title={title}
        description={description}
        actions={
          <>
            <Button variant="secondary" onClick={syncAndReread}>
              <RefreshCw />
              Sincronizar
            </Button>
            <Button asChild>
              <Link to={create.to}>
                <Plus />
                {create.label}
              </Link>
            </Button>
          </>
        }
      />
      <SearchBox placeholder={searchPlaceholder} />
      <DataTable
        columns={
          queuedPath ? withQueuedMark(columns, (row) => queued.has(queuedPath(row))) : columns
        }
        rows={rows}
        rowKey={rowKey}
        rowLink={rowLink}
        empty={empty}
        emptyAction={
          <Button variant="outline" onClick={() => void syncNow()}>
            <RefreshCw />
            Sincronizar ahora
          </Button>
        }
      />
      <Pagination page={page} lastPage={lastPage(total, LIST_PAGE_SIZE)} />
    </div>
  );
}
