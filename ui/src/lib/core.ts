// The one way the screens reach data: `invoke` a command of the core and follow its events.
// Inside the desktop window the host hands us a script message handler; in browser mode the
// same envelopes travel over loopback HTTP and the events over server-sent events. Screens never
// know which one is in use.

export type Theme = "light" | "dark" | "system";
export type SessionStatus = "loading" | "authenticated" | "unauthenticated";
export type SyncStatus = "idle" | "syncing" | "error";

export interface SessionUser {
  id: number;
  name: string;
  email: string;
  roles: string[];
  permissions: string[];
  created_at: string;
  warehouse_id?: number | null;
}

export interface SessionState {
  status: SessionStatus;
  user: SessionUser | null;
}

// What a running hydrator has pulled: records written and the records it expects in all.
export interface SyncProgress {
  module: string;
  done: number;
  total: number;
}

export interface SyncState {
  status: SyncStatus;
  // Every operation waiting on this device, whoever queued it.
  pending: number;
  // The signed-in user's failed operations.
  failed?: number;
  lastSyncAt: number | null;
  progress?: SyncProgress | null;
}

export interface Unit {
  id: number;
  code: string;
  name: string;
  symbol: string | null;
  active: boolean;
  factor?: number | null;
}

export interface Warehouse {
  id: number;
  code: string;
  name: string;
  address?: string | null;
  active: boolean;
  is_operational: boolean;
}

export interface ActiveWarehouseState {
  id: number | null;
  warehouses: Warehouse[];
}

export interface CompanyUser {
  id: number;
  name: string;
  email: string;
  roles: string[];
  permissions: string[];
  created_at: string;
  warehouse_id: number | null;
}

export interface Product {
  id: number;
  sku: string;
  name: string;
  description: string | null;
  category_id: number | null;
  hazard_class: string;
  tracks_lot: boolean;
  tracks_serial: boolean;
  tracks_expiry: boolean;
  requires_cold_chain: boolean;
  is_kit: boolean;
  active: boolean;
  sale_price: number | null;
  bulk_price: number | null;
}

// One of a product's units as the server lists them; `factor_to_base` is 1 when the server
// gives none.
export interface ProductUnit {
  id: number;
  unit_id: number;
  unit: Unit | null;
  factor_to_base: number;
  is_base: boolean;
}

// A product as the server answers it, with its units and its stock in each warehouse.
export interface ServerProduct extends Product {
  units: ProductUnit[];
  quantity?: number | null;
  stocks?: { warehouse_id: number; quantity: number }[];
}

// What the queued operations will do to a stock row: the change still waiting and the figure
// after it (a decimal text).
export interface PendingStock {
  delta: number;
  expected: string;
}

// One product's stock in one warehouse as the last pull left it; `quantity_base` is a decimal text.
export interface StockItem {
  // null for a product that only queued operations will give stock to in this warehouse.
  id: number | null;
  warehouse_id: number;
  product_id: number;
  quantity_base: string;
  product: { id: number; sku: string | null; name: string } | null;
  pending?: PendingStock | null;
}

export interface StockPage {
  rows: StockItem[];
  total: number;
  // When the figures were pulled (ms), or null before the first pull.
  pulledAt: number | null;
}

export interface Transfer {
  id: number;
  from_warehouse_id: number | null;
  to_warehouse_id: number | null;
  reference: string | null;
  created_at: string | null;
  lines: { product_id: number | null; quantity_base: string }[];
}

// A page as the server answers it.
export interface ServerPage<T> {
  data: T[];
  meta?: { last_page?: number };
}

export interface LowStockEntry {
  warehouse_id: number;
  product_id: number;
  cantidad: number | string;
  minimo: number | string;
  nombre: string | null;
  reposicion?: number | string | null;
}

export interface InventoryMetrics {
  stock_bajo?: LowStockEntry[];
  total_a_venta?: number | string | null;
}

// A product's unit as the local cache holds it, for choosing the unit of a quantity.
export interface UnitPickerEntry {
  unit_id: number;
  unit_name?: string | null;
  factor_to_base: number;
  is_base: boolean;
}

// What a role grants, grouped by resource, with Spanish headings and labels.
export interface PermissionGroup {
  key: string;
  heading: string;
  permissions: { key: string; label: string }[];
}

export interface PickerOption {
  id: number;
  label: string;
  sublabel?: string;
}

export type OperationStatus = "pending" | "sent" | "acked" | "failed";

export interface QueuedOperation {
  id: string;
  opType: string;
  endpoint: string;
  method: string;
  payload: Record<string, unknown>;
  idempotencyKey: string;
  status: OperationStatus;
  attempts: number;
  lastError: string | null;
  deviceReportType: string | null;
  createdAtTs: number;
}

// The signed-in user's waiting operations, and of each earlier user only who and how many.
export interface WaitingOperations {
  mine: { user: string; count: number };
  others: { user: string; count: number }[];
}

export interface Page<T> {
  rows: T[];
  total: number;
}

export interface AppInfo {
  name: string;
  version: string;
  identifier: string;
  apiUrl?: string;
}

export interface OperationRequest {
  type: string;
  ids?: Record<string, number>;
  payload: Record<string, unknown>;
}

type ListArgs = { q?: string; page?: number; perPage?: number };
type Json = unknown;

// Every command of the contract with its arguments and its result.
export interface Commands {
  "app.info": { args: void; result: AppInfo };
  "settings.getTheme": { args: void; result: { theme: Theme } };
  "settings.setTheme": { args: { theme: Theme }; result: { theme: Theme } };
  "session.get": { args: void; result: SessionState };
  "session.login": { args: { email: string; password: string }; result: SessionState };
  "session.register": {
    args: {
      empresa: string;
      name: string;
      email: string;
      password: string;
      password_confirmation: string;
    };
    result: SessionState;
  };
  "session.logout": { args: void; result: SessionState };
  "connection.get": { args: void; result: { online: boolean } };
  "connection.force": { args: { online: boolean | null }; result: { online: boolean } };
  "window.visible": { args: void; result: null };
  "sync.get": { args: void; result: SyncState };
  "sync.now": { args: void; result: SyncState };
  "activeWarehouse.get": { args: void; result: ActiveWarehouseState };
  "activeWarehouse.set": { args: { id: number }; result: ActiveWarehouseState };
  "units.list": { args: ListArgs; result: Page<Unit> };
  "units.get": { args: { id: number }; result: Unit | null };
  "units.ensureBase": { args: { id?: number | null }; result: { id: number } };
  "units.fetch": { args: ListArgs; result: Page<Unit> };
  "warehouses.list": { args: ListArgs & { activeOnly?: boolean }; result: Page<Warehouse> };
  "warehouses.get": { args: { id: number }; result: Warehouse | null };
  "warehouses.search": { args: { q: string }; result: PickerOption[] };
  "users.list": { args: ListArgs; result: Page<CompanyUser> };
  "users.get": { args: { id: number }; result: CompanyUser | null };
  "users.fetch": { args: { id: number }; result: CompanyUser };
  "users.delete": { args: { id: number }; result: null };
  "users.permissions": { args: { rol: string }; result: PermissionGroup[] };
  "products.list": { args: ListArgs; result: Page<Product> };
  "products.get": { args: { id: number }; result: Product | null };
  "products.fetch": { args: { id: number }; result: ServerProduct };
  "products.search": { args: { q: string; withPrice?: boolean }; result: PickerOption[] };
  "products.units": { args: { productId: number }; result: UnitPickerEntry[] };
  "products.addUnit": { args: { productId: number; unitId: number }; result: null };
  "products.removeUnit": { args: { productId: number; unitId: number }; result: null };
  "stock.list": {
    args: { warehouseId: number; page?: number; perPage?: number };
    result: StockPage;
  };
  "stock.get": { args: { id: number }; result: StockItem | null };
  "stock.isHydrated": { args: { warehouseId: number }; result: boolean };
  "sales.list": { args: { page?: number }; result: Json };
  "sales.get": { args: { id: number }; result: Json };
  "transfers.list": { args: { page?: number }; result: ServerPage<Transfer> };
  "metrics.inventory": { args: { warehouseId?: number }; result: InventoryMetrics };
  "metrics.sales": {
    args: { period: string; date?: string; warehouseId?: number };
    result: Json;
  };
  "reports.salesWorkbook": {
    args: { report: Json };
    result: { fileName: string; mediaType: string; base64: string };
  };
  "reports.saveSalesWorkbook": {
    args: { report: Json };
    result: { saved: false } | { saved: true; path: string; fileName: string };
  };
  "ops.send": { args: OperationRequest; result: Json };
  "ops.queue": { args: OperationRequest; result: { id: string } };
  "ops.writeOrQueue": {
    args: OperationRequest & { online: boolean };
    result: { queued: boolean; result: Json };
  };
  "outbox.queued": { args: void; result: QueuedOperation[] };
  "outbox.failed": { args: void; result: QueuedOperation[] };
  "outbox.waiting": { args: void; result: WaitingOperations };
  "outbox.retry": { args: { id: string }; result: null };
  "outbox.retryAll": { args: void; result: { retried: number } };
  "outbox.discard": { args: { id: string }; result: null };
}

export type CommandName = keyof Commands;

export interface CoreEvents {
  session: SessionState;
  online: { online: boolean };
  sync: SyncState;
  activeWarehouse: ActiveWarehouseState;
}

export type CoreEventName = keyof CoreEvents;

// What a rejected `invoke` carries. Messages are already Spanish and fit to show.
export interface ApiError {
  name: "ApiError";
  status: number;
  message: string;
  code?: string;
  validationErrors?: Record<string, string[]>;
  stockShortages?: unknown[];
}

export interface CoreError {
  name: "Error";
  message: string;
}

export type InvokeError = ApiError | CoreError;

export function isApiError(error: unknown): error is ApiError {
  return (
    typeof error === "object" &&
    error !== null &&
    (error as { name?: unknown }).name === "ApiError" &&
    typeof (error as { status?: unknown }).status === "number"
  );
}

// The Spanish text of a rejected `invoke` (server or core refusal); anything else reads as the
// generic failure.
export function errorMessage(error: unknown): string {
  if (typeof error === "object" && error !== null) {
    const message = (error as { message?: unknown }).message;
    const name = (error as { name?: unknown }).name;
    if ((name === "ApiError" || name === "Error") && typeof message === "string" && message) {
      return message;
    }
  }
  return "Ocurrió un error.";
}

const UNREACHABLE_CORE = "No se pudo comunicar con la aplicación.";

interface Transport {
  send(envelope: string): Promise<unknown>;
  listen(deliver: (name: string, payload: unknown) => void): void;
}

interface WebkitBridge {
  postMessage(message: string): Promise<unknown>;
}

function webkitBridge(): WebkitBridge | undefined {
  const w = window as unknown as {
    webkit?: { messageHandlers?: { tarvik?: WebkitBridge } };
  };
  return w.webkit?.messageHandlers?.tarvik;
}

// Inside the window files are saved through its own dialog; a browser downloads them instead.
export function runsInWindow(): boolean {
  return webkitBridge() !== undefined;
}

function windowTransport(bridge: WebkitBridge): Transport {
  return {
    send: (envelope) => bridge.postMessage(envelope),
    listen(deliver) {
      window.addEventListener("tarvik:event", (event) => {
        const detail = (event as CustomEvent<{ name: string; payload: unknown }>).detail;
        if (detail && typeof detail.name === "string") deliver(detail.name, detail.payload);
      });
    },
  };
}

const EVENT_NAMES: CoreEventName[] = ["session", "online", "sync", "activeWarehouse"];

function browserTransport(): Transport {
  return {
    async send(envelope) {
      const response = await fetch("/__tarvik/invoke", {
        method: "POST",
        credentials: "same-origin",
        headers: { "Content-Type": "application/json" },
        body: envelope,
      });
      if (!response.ok) throw { name: "Error", message: UNREACHABLE_CORE } satisfies CoreError;
      return response.text();
    },
    listen(deliver) {
      // EventSource reconnects by itself; each event carries the whole value, so nothing is lost.
      const source = new EventSource("/__tarvik/events", { withCredentials: true });
      for (const name of EVENT_NAMES) {
        source.addEventListener(name, (event) => {
          try {
            deliver(name, JSON.parse((event as MessageEvent<string>).data));
          } catch {
            // A malformed event is dropped; the next one carries the whole value again.
          }
        });
      }
    },
  };
}

type Reply = { ok: true; result: unknown } | { ok: false; error: InvokeError };

function parseReply(raw: unknown): Reply {
  const reply = typeof raw === "string" ? JSON.parse(raw) : raw;
  if (typeof reply !== "object" || reply === null || !("ok" in reply)) {
    throw new Error("reply without ok");
  }
  return reply as Reply;
}

function normaliseError(error: unknown): InvokeError {
  if (typeof error === "object" && error !== null) {
    const e = error as { name?: unknown; message?: unknown };
    if (e.name === "ApiError" && typeof e.message === "string") return error as ApiError;
    if (e.name === "Error" && typeof e.message === "string") {
      return { name: "Error", message: e.message };
    }
  }
  return { name: "Error", message: UNREACHABLE_CORE };
}

type Listener = (payload: unknown) => void;

let transport: Transport | null = null;
const listeners = new Map<string, Set<Listener>>();

function activeTransport(): Transport {
  if (!transport) {
    const bridge = webkitBridge();
    transport = bridge ? windowTransport(bridge) : browserTransport();
    transport.listen((name, payload) => {
      listeners.get(name)?.forEach((listener) => listener(payload));
    });
  }
  return transport;
}

export async function invoke<K extends CommandName>(
  command: K,
  ...args: Commands[K]["args"] extends void ? [] : [Commands[K]["args"]]
): Promise<Commands[K]["result"]> {
  const envelope = JSON.stringify({ cmd: command, args: args[0] ?? {} });
  let reply: Reply;
  try {
    reply = parseReply(await activeTransport().send(envelope));
  } catch (error) {
    throw normaliseError(error);
  }
  if (!reply.ok) throw normaliseError(reply.error);
  return reply.result as Commands[K]["result"];
}

export function onCoreEvent<K extends CoreEventName>(
  name: K,
  listener: (payload: CoreEvents[K]) => void,
): () => void {
  activeTransport();
  const set = listeners.get(name) ?? new Set<Listener>();
  listeners.set(name, set);
  const wrapped = listener as Listener;
  set.add(wrapped);
  return () => set.delete(wrapped);
}
