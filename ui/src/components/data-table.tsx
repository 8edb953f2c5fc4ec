import type { ReactNode } from "react";
import { Link } from "react-router";
import { EmptyState } from "@/components/empty-state";
import { cn } from "@/lib/utils";

export interface Column<Row> {
  key: string;
  header: string;
  cell?: (row: Row) => ReactNode;
}

function defaultCell<Row>(row: Row, key: string): ReactNode {
  const value = (row as Record<string, unknown>)[key];
  return value === null || value === undefined ? "" : String(value);
}

export function DataTable<Row>({
  columns,
  rows,
  rowKey,
  rowLink,
  empty = "Sin resultados.",
  emptySubtext,
  emptyAction,
}: {
  columns: Column<Row>[];
  rows: Row[];
  rowKey: (row: Row) => string | number;
  rowLink?: (row: Row) => string;
  empty?: ReactNode;
  emptySubtext?: ReactNode;
  emptyAction?: ReactNode;
}) {
  if (rows.length === 0) {
    if (typeof empty === "string") {
      return <EmptyState title={empty} subtext={emptySubtext} action={emptyAction} />;
    }
    return <div className="rounded-lg border border-dashed p-6">{empty}</div>;
  }
  return (
    <div className="relative min-h-0 overflow-auto rounded-lg border bg-card">
      <table className="w-full caption-bottom text-sm">
        <thead className="sticky top-0 z-10 bg-muted/80 backdrop-blur">
          <tr className="border-b">
            {columns.map((column) => (
              <th
                key={column.key}
                className="h-10 px-3 text-left align-middle font-medium whitespace-nowrap text-muted-foreground"
              >
                {column.header}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => {
            const target = rowLink?.(row);
            return (
              <tr
                key={rowKey(row)}
                className={cn(
                  "border-b transition-colors last:border-0 hover:bg-muted/50",
                  target && "cursor-pointer",
                )}
              >
                {columns.map((column) => {
                  const content = column.cell ? column.cell(row) : defaultCell(row, column.key);
                  return (
                    <td key={column.key} className="p-0 align-middle">
                      {target ? (
                        <Link to={target} className="block px-3 py-2.5">
                          {content}
                        </Link>
                      ) : (
                        <div className="px-3 py-2.5">{content}</div>
                      )}
                    </td>
                  );
                })}
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
