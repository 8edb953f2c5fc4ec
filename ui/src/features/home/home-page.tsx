import { Suspense, useEffect, useId, type ReactNode } from "react";
import { Link } from "react-router";
import { Button } from "@/components/button";
import { PageHeader } from "@/components/page-header";
import { Skeleton } from "@/components/skeleton";
import { WarehouseChooser } from "@/components/warehouse-chooser";
import { RankingList } from "@/components/ranking-list";
import { amount, moneyText, type SalesReport } from "@/lib/sales-report";
import { useActiveWarehouse } from "@/lib/active-warehouse";
import { useOnline } from "@/lib/connection";
import { useLocalList } from "@/lib/data";
import { useKeptServerRead } from "@/lib/kept-read";
import { keptNote } from "@/lib/kept-note";
import { useAfterFirstPaint } from "@/lib/lazy-component";
import { hasAnyPermission, roleLabel } from "@/lib/permissions";
import { useSession } from "@/lib/session";
import { firstRunPrompt, lowStockRows, stockStats, type InventoryMetrics } from "./home-figures";
import { FIRST_RUN_LIST, homeReads, RevenueChart, type HomeReads } from "./home-reads";
import { areaGroups, quickActions } from "./home-sections";

const CHOOSER_PERMISSIONS = [
  "inventory.view",
  "receiving.view",
  "outbound.view",
  "returns.view",
  "stock-count.view",
  "warehouses.view",
];

export function HomePage() {
  const { user } = useSession();
  const online = useOnline();
  const activeWarehouse = useActiveWarehouse();
  // The quick actions and the area grid lie below the figures, out of sight when the program
  // opens on the home: the first frame holds only what is seen.
  const belowDrawn = useAfterFirstPaint();
  if (!user) return null;
  const permissions = user.permissions;
  const showChooser =
    hasAnyPermission(permissions, CHOOSER_PERMISSIONS) &&
    activeWarehouse.id === null &&
    activeWarehouse.warehouses.length > 1;
  const reads = homeReads(permissions, activeWarehouse.id);

  return (
    <div className="space-y-8">
      <div className="space-y-4">
        <PageHeader title="Inicio" />
        <div className="space-y-1">
          <h2 className="text-lg font-semibold">Hola, {user.name}</h2>
          <p className="text-sm text-muted-foreground">{roleLabel(user.roles)}</p>
        </div>
      </div>
      <FirstRun permissions={permissions} />
      {showChooser ? (
        <WarehouseChooser warehouses={activeWarehouse.warehouses} onChoose={activeWarehouse.set} />
      ) : null}
      {online ? <StatCards reads={reads.cards} /> : null}
      {online && reads.charts ? <ChartsBlock reads={reads.charts} /> : null}
      {belowDrawn ? (
        <>
          <QuickActions permissions={permissions} />
          <AreaGrid permissions={permissions} />
        </>
      ) : null}
    </div>
  );
}

function FirstRun({ permissions }: { permissions: string[] }) {
  const warehouses = useLocalList("warehouses.list", FIRST_RUN_LIST);
  const products = useLocalList("products.list", FIRST_RUN_LIST);
  const prompt = firstRunPrompt(permissions, warehouses.data?.total, products.data?.total);
  if (!prompt) return null;
  const card =
    prompt === "warehouse"
      ? {
          title: "Crea tu primer almacén",
          text: "Sin un almacén no puedes tener existencias ni registrar ventas.",
          button: "Crear almacén",
          to: "/warehouses/new",
        }
      : {
          title: "Añade tu primer producto",
          text: "Con su precio y sus existencias ya podrás vender.",
          button: "Crear producto",
          to: "/products/quick",
        };
  return (
    <div className="flex flex-wrap items-center justify-between gap-4 rounded-lg border border-primary/40 bg-primary/5 p-5">
      <div>
        <p className="font-semibold">{card.title}</p>
        <p className="text-sm text-muted-foreground">{card.text}</p>
      </div>
      <Button asChild>
        <Link to={card.to}>{card.button}</Link>
      </Button>
    </div>
  );
}

// The time of the oldest of the kept answers drawn, or null when every answer is the server's.
function oldest(...times: (number | null)[]): number | null {
  const kept = times.filter((time): time is number => time !== null);
  return kept.length ? Math.min(...kept) : null;
}

function StatCard({ label, value, to }: { label: string; value: ReactNode; to: string }) {
  return (
    <Link to={to} className="rounded-lg border bg-card p-4 hover:bg-muted/50">
      <p className="text-xs text-muted-foreground">{label}</p>
      <p className="mt-1 text-xl font-semibold">{value}</p>
    </Link>
  );
}

function StatCards({ reads }: { reads: HomeReads["cards"] }) {
  const sales = reads.report !== null;
  const minimums = reads.inventory !== null;
  const report = useKeptServerRead("metrics.sales", reads.report);
  const inventory = useKeptServerRead("metrics.inventory", reads.inventory);
  if (!sales && !minimums) return null;
  if ((sales && report.isPending) || (minimums && inventory.isPending)) {
    return (
      <div className="grid gap-3 sm:grid-cols-4">
        {Array.from({ length: minimums ? 4 : 3 }, (_, i) => (
          <Skeleton key={i} className="h-20" />
        ))}
      </div>
    );
  }
  const figures = sales ? (report.data as SalesReport | undefined) : undefined;
  const stats = minimums ? stockStats(inventory.data as InventoryMetrics | undefined) : null;
  const when = minimums ? "hoy" : "esta semana";
  const keptAt = oldest(report.keptAt, inventory.keptAt);
  return (
    <div className="space-y-2">
      {report.isError || inventory.isError ? (
        <p className="text-sm text-muted-foreground">Algunas métricas no pudieron cargarse.</p>
      ) : null}
      {keptAt !== null ? <p className="text-sm text-muted-foreground">{keptNote(keptAt)}</p> : null}
      <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-4">
        {figures ? (
          <>
            <StatCard
              label={`Ingresos ${when}`}
              value={moneyText(figures.ingresos)}
              to="/erp/sales/metrics"
            />
            <StatCard
              label={`Ventas ${when}`}
              value={String(amount(figures.numero_ventas))}
              to="/erp/sales"
            />
            {!minimums ? (
              <StatCard
                label="Ticket promedio"
                value={moneyText(figures.ticket_promedio)}
                to="/erp/sales/metrics"
              />
            ) : null}
          </>
        ) : null}
        {stats ? (
          <>
            <StatCard
              label="Valor inventario"
              value={moneyText(stats.stock_value)}
              to="/inventory"
            />
            <StatCard
              label="Bajo mínimo"
              value={String(stats.products_below_minimum)}
              to="/inventory/stock-alerts"
            />
          </>
        ) : null}
      </div>
    </div>
  );
}

function ChartsBlock({ reads }: { reads: NonNullable<HomeReads["charts"]> }) {
  const minimums = reads.inventory !== null;
  const report = useKeptServerRead("metrics.sales", reads.report);
  const inventory = useKeptServerRead("metrics.inventory", reads.inventory);
  // The chart's code comes while the report is on its way, so the chart is drawn with it.
  useEffect(() => {
    void RevenueChart.load();
  }, []);
  // The best sellers and the products under their minimum, beside the chart, come just after the
  // first frame, which then shows the figures and the chart sooner.
  const sideDrawn = useAfterFirstPaint();
  const data = report.data as SalesReport | undefined;
  if (!data) return null;
  const top = (data.top_productos?.por_ingresos ?? []).slice(0, 6).map((p) => ({
    key: `i-${p.product_id}`,
    label: p.nombre,
    value: amount(p.ingresos),
    valueText: moneyText(p.ingresos),
  }));
  const low = minimums ? lowStockRows(inventory.data as InventoryMetrics | undefined) : [];
  const keptAt = oldest(report.keptAt, minimums ? inventory.keptAt : null);
  return (
    <div className="grid gap-4 lg:grid-cols-3">
      {keptAt !== null ? (
        <p className="text-sm text-muted-foreground lg:col-span-3">{keptNote(keptAt)}</p>
      ) : null}
      <div className="min-w-0 rounded-lg border p-4 lg:col-span-2">
        <Suspense fallback={<div style={{ height: 284 }} />}>
          <RevenueChart title="Ingresos de la semana" serie={data.serie} kind="bars" />
        </Suspense>
      </div>
      <div className="min-w-0 space-y-4">
        {sideDrawn && top.length ? <RankingList title="Top productos (semana)" rows={top} /> : null}
        {sideDrawn && low.length ? (
          <section className="space-y-2 rounded-lg border p-4" aria-label="Stock bajo">
            <div className="flex items-center justify-between">
              <h3 className="text-sm font-medium">Stock bajo</h3>
              <Link to="/inventory/stock-alerts" className="text-xs text-primary hover:underline">
                Ver todas
              </Link>
            </div>
            {low.slice(0, 5).map((row) => (
              <div key={row.product_id} className="flex justify-between gap-3 text-sm">
                <span className="truncate">{row.product_name ?? `#${row.product_id}`}</span>
                <span className="text-destructive">
                  {`${Math.round(row.on_hand)} / mín ${Math.round(row.min_quantity_base)}`}
                </span>
              </div>
            ))}
          </section>
        ) : null}
      </div>
    </div>
  );
}

function QuickActions({ permissions }: { permissions: string[] }) {
  const headingId = useId();
  const actions = quickActions(permissions);
  if (actions.length === 0) return null;
  return (
    <section className="space-y-2" aria-labelledby={headingId}>
      <h2 id={headingId} className="text-sm text-muted-foreground">
        Acciones rápidas
      </h2>
      <div className="flex flex-wrap gap-2">
        {actions.map((action) => (
          <Button key={action.to} asChild variant="outline">
            <Link to={action.to}>{action.label}</Link>
          </Button>
        ))}
      </div>
    </section>
  );
}

function AreaGrid({ permissions }: { permissions: string[] }) {
  const idPrefix = useId();
  return (
    <div className="space-y-6">
      {areaGroups(permissions).map((group, index) => (
        <section key={group.title} className="space-y-2" aria-labelledby={`${idPrefix}-${index}`}>
          <h2 id={`${idPrefix}-${index}`} className="text-sm font-medium text-muted-foreground">
            {group.title}
          </h2>
          <div className="grid grid-cols-2 gap-3 sm:grid-cols-3 lg:grid-cols-4">
            {group.entries.map((entry) => (
              <Link
                key={entry.to}
                to={entry.to}
                className="flex min-w-0 items-center gap-3 rounded-lg border bg-card p-3 text-sm font-medium transition-colors hover:bg-muted/50"
              >
                <span className="flex size-8 shrink-0 items-center justify-center rounded-md bg-primary/10 text-primary">
                  <entry.icon className="size-4" />
                </span>
                <span className="truncate">{entry.label}</span>
              </Link>
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}
