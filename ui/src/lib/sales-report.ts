import { formatMoney, formatSpanishNumber } from "@/lib/format";

export type PeriodKind = "daily" | "weekly" | "monthly";

export interface SeriePoint {
  etiqueta: string;
  ingresos: unknown;
  numero_ventas?: unknown;
}

export interface SalesReport {
  desde: string;
  hasta: string;
  ingresos: unknown;
  numero_ventas: unknown;
  unidades_vendidas: unknown;
  ticket_promedio: unknown;
  ganancia?: unknown;
  comparativa?: { variacion_ingresos?: unknown; ingresos_anterior?: unknown };
  serie: SeriePoint[];
  top_productos?: {
    por_ingresos: { product_id: number; nombre: string; ingresos?: unknown }[];
    por_unidades: { product_id: number; nombre: string; unidades?: unknown }[];
  };
  ventas_por_vendedor?: {
    user_id: number;
    nombre: string;
    ingresos: unknown;
    numero_ventas?: unknown;
  }[];
}

const MONTHS = ["ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"];
const DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
const HOUR = /^\d{1,2}$/;

// Report numbers come as numbers or as numeric texts; anything else counts as 0.
export function amount(value: unknown): number {
  const number = typeof value === "string" ? Number(value) : value;
  return typeof number === "number" && Number.isFinite(number) ? number : 0;
}

export function moneyText(value: unknown): string {
  return formatMoney(amount(value).toFixed(2));
}

export function shortLabel(label: string): string {
  if (DATE.test(label)) return label.slice(8);
  if (HOUR.test(label)) return `${label}h`;
  return label;
}

export function fullLabel(label: string): string {
  const date = DATE.exec(label);
  if (date) return `${Number(date[3])} ${MONTHS[Number(date[2]) - 1] ?? date[2]}`;
  if (HOUR.test(label)) return `${label.padStart(2, "0")}:00`;
  return label;
}

const AXIS_STEPS = 4;

// The chart's axis: 0 and four equal steps of a round size up to the highest value or above it,
// so that every grid line carries a round figure (a top of 50 would put lines at 12.5 and 37.5,
// labelled 13 and 38). A step is at least 1 cup: the labels below a thousand are whole, and a
// smaller step would write the same figure on two lines.
export function axisTicks(max: number): number[] {
  const rough = Math.max(max / AXIS_STEPS, 1);
  const magnitude = 10 ** Math.floor(Math.log10(rough));
  // Halves only from tens up, where 15 or 25 are still whole figures.
  const step =
    [1, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10].find(
      (s) => s * magnitude >= rough && (magnitude >= 10 || Number.isInteger(s)),
    ) ?? 10;
  return Array.from({ length: AXIS_STEPS + 1 }, (_, i) => step * magnitude * i);
}

export function axisLabel(value: number): string {
  if (value >= 1000) return `${formatSpanishNumber(value / 1000, 0, 1)} k cup`;
  return `${formatSpanishNumber(Math.round(value), 0, 0)} cup`;
}

export function salesCountText(count: number): string {
  return `${count} ${count === 1 ? "venta" : "ventas"}`;
}

// Calendar arithmetic in UTC, so the machine's time zone never shifts a day.
function parts(date: string): [number, number, number] {
  const [y, m, d] = date.split("-").map(Number);
  return [y, m, d];
}

function write(date: Date): string {
  return date.toISOString().slice(0, 10);
}

export function moveDate(date: string, kind: PeriodKind, step: 1 | -1): string {
  const [y, m, d] = parts(date);
  if (kind === "monthly") {
    const lastDay = new Date(Date.UTC(y, m + step, 0)).getUTCDate();
    return write(new Date(Date.UTC(y, m - 1 + step, Math.min(d, lastDay))));
  }
  return write(new Date(Date.UTC(y, m - 1, d + step * (kind === "weekly" ? 7 : 1))));
}

export function dayBefore(date: string): string {
  const [y, m, d] = parts(date.slice(0, 10));
  return write(new Date(Date.UTC(y, m - 1, d - 1)));
}

function spanishDate(date: string): string {
  const [y, m, d] = parts(date);
  return `${d} ${MONTHS[m - 1]} ${y}`;
}

export function periodLabel(report: Pick<SalesReport, "desde" | "hasta">): string {
  const first = report.desde.slice(0, 10);
  const last = dayBefore(report.hasta);
  return first === last ? spanishDate(first) : `${spanishDate(first)} → ${spanishDate(last)}`;
}

export function variationText(value: unknown): string {
  if (value === undefined || value === null) return "—";
  const number = amount(value);
  return `${number > 0 ? "+" : ""}${number.toFixed(1)}%`;
}

export function todayText(now = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

const MANAGER_ROLES = ["administrador", "admin", "jefe"];

export function isManager(roles: readonly string[]): boolean {
  return roles.some((role) => MANAGER_ROLES.includes(role));
}

// Dates are typed and read day first (17/12/2026): a date field of the web view writes them the
// way the machine's language does, month first on an English one.
export function dayFirstText(date: string): string {
  const [y, m, d] = parts(date);
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(d)}/${pad(m)}/${y}`;
}

// The date typed day first ("17/12/2026", "1-2-2026", "17.12.2026"), or null when it is none.
export function dateFromDayFirst(text: string): string | null {
  const typed = /^\s*(\d{1,2})[/.-](\d{1,2})[/.-](\d{4})\s*$/.exec(text);
  if (!typed) return null;
  const [d, m, y] = [Number(typed[1]), Number(typed[2]), Number(typed[3])];
  const date = new Date(Date.UTC(y, m - 1, d));
  if (date.getUTCFullYear() !== y || date.getUTCMonth() !== m - 1 || date.getUTCDate() !== d) {
    return null;
  }
  return write(date);
}
