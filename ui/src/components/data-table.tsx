import { useLayoutEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { EmptyState } from "@/components/empty-state";
import { cn } from "@/lib/utils";
import { rowWindow } from "./row-window";

export interface Column<Row> {
  key: string;
  header: string;
  cell?: (row: Row) => ReactNode;
  // Figures stand at the right, so that their digits line up.
  align?: "right";
}

// A click on a row's link stays inside the page, as a router link would; a click with a modifier
// key or another button is left to the browser.
function useRowLinkClicks() {
  const navigate = useNavigate();
  return (event: MouseEvent<HTMLElement>) => {
    if (event.defaultPrevented || event.button !== 0) return;
    if (event.metaKey || event.altKey || event.ctrlKey || event.shiftKey) return;
    const link = (event.target as HTMLElement).closest<HTMLAnchorElement>("a[data-row-link]");
    const target = link?.getAttribute("href");
    if (!target) return;
    event.preventDefault();
    void navigate(target);
  };
}

const ROW_HEIGHT_GUESS = 41;

// Which rows of a long list are in sight of its scrolling box, followed as it scrolls and resizes.
function useRowWindow(count: number, enabled: boolean) {
  const scroller = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 0, rowHeight: ROW_HEIGHT_GUESS });
  useLayoutEffect(() => {
    const element = scroller.current;
    if (!enabled || !element) return;
    const update = () => {
      const row = element.querySelector("tbody > tr[data-row]");
      setView({
        top: element.scrollTop,
        height: element.clientHeight,
        rowHeight: row?.getBoundingClientRect().height || ROW_HEIGHT_GUESS,
      });
    };
    element.addEventListener("scroll", update, { passive: true });
    // The observer's first call measures the box once the browser has laid it out anyway; measured
    // here, the first frame would wait for a layout forced only for this and a second render.
    const observer = new ResizeObserver(update);
    observer.observe(element);
    return () => {
      element.removeEventListener("scroll", update);
      observer.disconnect();
    };
  }, [enabled]);
  const range = enabled
    ? rowWindow({ ...view, height: view.height || window.innerHeight, count })
    : { first: 0, last: count };
  return { scroller, ...range, rowHeight: view.rowHeight };
}

export function defaultCell<Row>(row: Row, key: string): ReactNode {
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
  windowed = false,
}: {
  columns: Column<Row>[];
  rows: Row[];
  rowKey: (row: Row) => string | number;
  rowLink?: (row: Row) => string;
  empty?: ReactNode;
  emptySubtext?: ReactNode;
  emptyAction?: ReactNode;
  // A long list without pages, in a box of bounded height: only the rows in sight are drawn.
  windowed?: boolean;
}) {
  const followRowLink = useRowLinkClicks();
  const { scroller, first, last, rowHeight } = useRowWindow(rows.length, windowed);
  if (rows.length === 0) {
    if (typeof empty === "string") {
      return <EmptyState title={empty} subtext={emptySubtext} action={emptyAction} />;
    }
    return <div className="rounded-lg border border-dashed p-6">{empty}</div>;
  }
  return (
    <div ref={scroller} className="relative min-h-0 overflow-auto rounded-lg border bg-card">
      <table className="w-full caption-bottom text-sm">
        <thead className="sticky top-0 z-10 bg-muted/80 backdrop-blur">
          <tr className="border-b">
            {columns.map((column) => (
              <th
                key={column.key}
                className={cn(
                  "h-10 px-3 text-left align-middle font-medium whitespace-nowrap text-muted-foreground",
                  column.align === "right" && "text-right",
                )}
              >
                {column.header}
              </th>
            ))}
          </tr>
        </thead>
        {/* Plain links with one click handler: a router link in every cell is most of the cost
            of painting a page of rows. */}
        <tbody onClick={followRowLink}>
          <Spacer height={first * rowHeight} />
          {rows.slice(first, last).map((row) => {
            const target = rowLink?.(row);
            return (
              <tr
                key={rowKey(row)}
                data-row
                className={cn(
                  "border-b transition-colors last:border-0 hover:bg-muted/50",
                  target && "cursor-pointer",
                )}
              >
                {columns.map((column) => {
                  const content = column.cell ? column.cell(row) : defaultCell(row, column.key);
                  return (
                    <td
                      key={column.key}
                      className={cn("p-0 align-middle", column.align === "right" && "text-right")}
                    >
                      {target ? (
                        <a href={target} data-row-link className="block px-3 py-2.5">
                          {content}
                        </a>
                      ) : (
                        <div className="px-3 py-2.5">{content}</div>
                      )}
                    </td>
                  );
                })}
              </tr>
            );
          })}
          <Spacer height={(rows.length - last) * rowHeight} />
        </tbody>
      </table>
    </div>
  );
}

function Spacer({ height }: { height: number }) {
  return height > 0 ? <tr aria-hidden="true" style={{ height }} /> : null;
}
