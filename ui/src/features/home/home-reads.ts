import { LOCAL, readAhead, SERVER, type Args } from "@/lib/data";
import { readKeptAhead } from "@/lib/kept-read";
import { lazyComponent } from "@/lib/lazy-component";
import { hasPermission } from "@/lib/permissions";

// What the home reads, in one place: its prompts, cards and charts ask these, and the page's
// first script asks them (and the chart's code) ahead when the program opens on the home, so the
// home is drawn with its figures rather than with placeholders that its answers replace a frame
// later.

export const RevenueChart = lazyComponent(() => import("@/components/revenue-chart"), "default");

type SalesArgs = Args<"metrics.sales">;
type InventoryArgs = Args<"metrics.inventory">;

export const FIRST_RUN_LIST = { perPage: 1 };

export interface HomeReads {
  // Today's figures for those who watch minimums, else the week's; the whole business's stock.
  cards: { report: SalesArgs | null; inventory: InventoryArgs | null };
  // The week of the active warehouse, for those who see sales.
  charts: { report: SalesArgs; inventory: InventoryArgs | null } | null;
}

export function homeReads(permissions: readonly string[], warehouseId: number | null): HomeReads {
  const sales = hasPermission(permissions, "sales_orders.view");
  const minimums = hasPermission(permissions, "inventory.manage_minimums");
  const ofWarehouse = warehouseId === null ? {} : { warehouseId };
  return {
    cards: {
      report: sales ? { period: minimums ? "daily" : "weekly" } : null,
      inventory: minimums ? {} : null,
    },
    charts: sales
      ? { report: { period: "weekly", ...ofWarehouse }, inventory: minimums ? ofWarehouse : null }
      : null,
  };
}

// The server's reads only while online: offline the home hides what needs them. Answers the
// loading of the chart's code when the home will draw a chart.
export function readHomeAhead(
  permissions: readonly string[],
  warehouseId: number | null,
  online: boolean,
): Promise<unknown> | null {
  readAhead(LOCAL, "warehouses.list", FIRST_RUN_LIST);
  readAhead(LOCAL, "products.list", FIRST_RUN_LIST);
  if (!online) return null;
  const { cards, charts } = homeReads(permissions, warehouseId);
  // The last answers kept come back long before the server has worked its figures out again.
  for (const report of [cards.report, charts?.report]) {
    if (!report) continue;
    readKeptAhead("metrics.sales", report);
    readAhead(SERVER, "metrics.sales", report);
  }
  for (const inventory of [cards.inventory, charts?.inventory]) {
    if (!inventory) continue;
    readKeptAhead("metrics.inventory", inventory);
    readAhead(SERVER, "metrics.inventory", inventory);
  }
  return charts ? RevenueChart.load() : null;
}
