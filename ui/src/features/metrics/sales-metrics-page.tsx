import { ChevronLeft, ChevronRight, Download } from "lucide-react";
import { lazy, Suspense, useEffect, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { Button } from "@/components/button";
import { ConnectionRequired } from "@/components/connection-required";
import { Input } from "@/components/input";
import { NativeSelect } from "@/components/native-select";
import { PageHeader } from "@/components/page-header";
import { invoke, runsInWindow } from "@/lib/transport";
import { failureText, SERVER_OR_CORE } from "@/lib/failure";
import { useLocalList, useServerRead } from "@/lib/data";
import { useSession } from "@/lib/session";
import { cn } from "@/lib/utils";
import { RankingList, type RankingRow } from "@/components/ranking-list";
import {
  amount,
  dateFromDayFirst,
  dayFirstText,
  isManager,
  moneyText,
  moveDate,
  periodLabel,
  todayText,
  variationText,
  type PeriodKind,
  type SalesReport,
} from "@/lib/sales-report";

// The chart's code loads only when a report with sales is drawn.
const RevenueChart = lazy(() => import("@/components/revenue-chart"));

const KINDS: { value: PeriodKind; label: string }[] = [
  { value: "daily", label: "Día" },
  { value: "weekly", label: "Semana" },
  { value: "monthly", label: "Mes" },
];

function Segmented<T extends string>({
  label,
  options,
  value,
  onChange,
}: {
  label: string;
  options: { value: T; label: string }[];
  value: T;
  onChange: (value: T) => void;
}) {
  return (
    <div role="group" aria-label={label} className="inline-flex rounded-md border p-0.5">
      {options.map((option) => (
        <button
          key={option.value}
          type="button"
          aria-pressed={option.value === value}
          onClick={() => onChange(option.value)}
          className={cn(
            "rounded-sm px-3 py-1 text-sm",
            option.value === value ? "bg-primary text-primary-foreground" : "hover:bg-muted",
          )}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

function FigureCard({ label, value, hint }: { label: string; value: ReactNode; hint?: string }) {
  return (
    <div className="rounded-lg border bg-card p-4">
      <p className="text-xs text-muted-foreground">{label}</p>
      <p className="mt-1 text-xl font-semibold">{value}</p>
      {hint ? <p className="text-xs text-muted-foreground">{hint}</p> : null}
    </div>
  );
}

// The workbook is built by the core from the report on screen. The window asks where to save it
// in its own dialog; a browser gets it as a download.
async function exportWorkbook(report: SalesReport) {
  try {
    if (runsInWindow()) {
      const saved = await invoke("reports.saveSalesWorkbook", { report });
      if (saved.saved) toast.success(`Guardado en «${saved.path}».`);
      return;
    }
    const file = await invoke("reports.salesWorkbook", { report });
    const bytes = Uint8Array.from(atob(file.base64), (c) => c.charCodeAt(0));
    const url = URL.createObjectURL(new Blob([bytes], { type: file.mediaType }));
    const link = document.createElement("a");
    link.href = url;
    link.download = file.fileName;
    link.click();
    window.setTimeout(() => URL.revokeObjectURL(url), 0);
    toast.success(`Descargado «${file.fileName}» en tu carpeta de descargas.`);
  } catch (error) {
    toast.error(failureText(error, { shows: SERVER_OR_CORE }));
  }
}

export default function SalesMetricsPage() {
  const { user } = useSession();
  const manager = isManager(user?.roles ?? []);
  const [kind, setKind] = useState<PeriodKind>("daily");
  const [view, setView] = useState<"today" | "week">("today");
  const [date, setDate] = useState(todayText);
  const [warehouse, setWarehouse] = useState<number | null>(null);
  const warehouses = useLocalList("warehouses.list", { activeOnly: true, perPage: 200 });
  const read = useServerRead(
    "metrics.sales",
    manager
      ? { period: kind, date, ...(warehouse === null ? {} : { warehouseId: warehouse }) }
      : { period: "weekly" },
  );
  if (read.offline) return <ConnectionRequired />;
  const report = read.data as SalesReport | null | undefined;

  return (
    <div className="space-y-5">
      <PageHeader title="Métricas de ventas" description="Cómo va el negocio de un vistazo." />
      <div className="flex flex-wrap items-center gap-2">
        {manager ? (
          <>
            <Segmented label="Periodo" options={KINDS} value={kind} onChange={setKind} />
            <Button
              variant="outline"
              size="icon"
              aria-label="Periodo anterior"
              onClick={() => setDate((d) => moveDate(d, kind, -1))}
            >
              <ChevronLeft />
            </Button>
            <DayFirstDate value={date} onChange={setDate} />
            <Button
              variant="outline"
              size="icon"
              aria-label="Periodo siguiente"
              onClick={() => setDate((d) => moveDate(d, kind, 1))}
            >
              <ChevronRight />
            </Button>
            <NativeSelect
              aria-label="Almacén"
              className="w-52"
              value={warehouse === null ? "" : String(warehouse)}
              onChange={(event) =>
                setWarehouse(event.target.value ? Number(event.target.value) : null)
              }
            >
              <option value="">Todos los almacenes</option>
              {(warehouses.data?.rows ?? []).map((w) => (
                <option key={w.id} value={String(w.id)}>
                  {w.name}
                </option>
              ))}
            </NativeSelect>
            {kind === "monthly" && report && !read.isFetching ? (
              <Button variant="outline" onClick={() => void exportWorkbook(report)}>
                <Download />
                Exportar mes (Excel)
              </Button>
            ) : null}
          </>
        ) : (
          <Segmented
            label="Vista"
            options={[
              { value: "today", label: "Hoy" },
              { value: "week", label: "Semana" },
            ]}
            value={view}
            onChange={setView}
          />
        )}
      </div>
      {read.isFetching ? (
        <p className="text-sm text-muted-foreground">Cargando métricas…</p>
      ) : read.isError || !report ? (
        <p className="text-sm text-destructive">
          {read.isError
            ? failureText(read.error, { fallback: "Error al cargar las métricas." })
            : "Sin datos."}
        </p>
      ) : !manager && view === "today" ? (
        <TodayCards report={report} />
      ) : (
        <PeriodView report={report} line={manager && kind === "monthly"} />
      )}
    </div>
  );
}

function TodayCards({ report }: { report: SalesReport }) {
  const today = report.serie.find((point) => point.etiqueta === todayText());
  return (
    <div className="grid gap-3 sm:grid-cols-2">
      <FigureCard label="Ingresos de hoy" value={moneyText(today?.ingresos ?? 0)} />
      <FigureCard label="Ventas de hoy" value={String(amount(today?.numero_ventas))} />
    </div>
  );
}

function PeriodView({ report, line }: { report: SalesReport; line: boolean }) {
  const sales = amount(report.numero_ventas);
  const top = report.top_productos;
  const byRevenue: RankingRow[] = (top?.por_ingresos ?? []).map((p) => ({
    key: `i-${p.product_id}`,
    label: p.nombre,
    value: amount(p.ingresos),
    valueText: moneyText(p.ingresos),
  }));
  const byUnits: RankingRow[] = (top?.por_unidades ?? []).map((p) => ({
    key: `u-${p.product_id}`,
    label: p.nombre,
    value: amount(p.unidades),
    valueText: String(Math.round(amount(p.unidades))),
  }));
  const sellers = report.ventas_por_vendedor ?? [];
  const bySeller: RankingRow[] = sellers.map((s) => ({
    key: `v-${s.user_id}`,
    label: s.nombre,
    value: amount(s.ingresos),
    valueText: moneyText(s.ingresos),
  }));
  return (
    <div className="space-y-5">
      <p className="text-sm text-muted-foreground">{periodLabel(report)}</p>
      <div className="grid gap-3 sm:grid-cols-3 lg:grid-cols-6">
        <FigureCard label="Ingresos" value={moneyText(report.ingresos)} />
        <FigureCard label="Ventas" value={String(sales)} />
        <FigureCard label="Unidades" value={String(Math.round(amount(report.unidades_vendidas)))} />
        <FigureCard label="Ticket promedio" value={moneyText(report.ticket_promedio)} />
        {report.ganancia !== undefined && report.ganancia !== null ? (
          <FigureCard label="Ganancia" value={moneyText(report.ganancia)} />
        ) : null}
        {report.comparativa ? (
          <FigureCard
            label="vs. anterior"
            value={variationText(report.comparativa.variacion_ingresos)}
            hint={`antes ${moneyText(report.comparativa.ingresos_anterior)}`}
          />
        ) : null}
      </div>
      {sales > 0 ? (
        <>
          <Suspense fallback={<div style={{ height: 284 }} />}>
            <RevenueChart
              title="Ingresos del periodo"
              serie={report.serie}
              kind={line ? "line" : "bars"}
            />
          </Suspense>
          <div className="grid gap-4 md:grid-cols-2">
            {byRevenue.length ? (
              <RankingList title="Top productos (ingresos)" rows={byRevenue} />
            ) : null}
            {byUnits.length ? (
              <RankingList title="Top productos (unidades)" rows={byUnits} />
            ) : null}
            {bySeller.length >= 2 ? <RankingList title="Por vendedor" rows={bySeller} /> : null}
          </div>
        </>
      ) : (
        <p className="text-sm text-muted-foreground">No hay ventas en el periodo.</p>
      )}
    </div>
  );
}

const DATE_PROBLEM = "Escribe la fecha como día/mes/año, por ejemplo 17/12/2026.";

// The report's date, typed day first; it is taken on Enter or when the field is left.
function DayFirstDate({ value, onChange }: { value: string; onChange: (date: string) => void }) {
  const [text, setText] = useState(() => dayFirstText(value));
  const [problem, setProblem] = useState<string | null>(null);
  useEffect(() => {
    setText(dayFirstText(value));
    setProblem(null);
  }, [value]);
  function take() {
    const date = dateFromDayFirst(text);
    setProblem(date === null ? DATE_PROBLEM : null);
    if (date !== null && date !== value) onChange(date);
  }
  return (
    <div className="relative">
      <Input
        aria-label="Fecha"
        className="w-32"
        inputMode="numeric"
        placeholder="dd/mm/aaaa"
        value={text}
        aria-invalid={problem ? true : undefined}
        onChange={(event) => setText(event.target.value)}
        onBlur={take}
        onKeyDown={(event) => {
          if (event.key === "Enter") take();
        }}
      />
      {problem ? (
        <p role="alert" className="absolute left-0 top-full mt-1 w-72 text-xs text-destructive">
          {problem}
        </p>
      ) : null}
    </div>
  );
}
