// What the screens and the core agree on: every command with its arguments and its result, the
// records they carry, the events the core pushes and the shape of a refusal. Types only: the
// core's command table is checked against `Commands`, so each command keeps the same form, its
// quoted name then `{ args: ...; result: ... };`.

export type Theme = "light" | "dark" | "system";
export type TicketPaperWidth = 80 | 58;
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
  // The business's name, when the server gave it at sign-in.
  business?: string;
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
  barcode: string | null;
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

// The reads whose last answer the core keeps, and such an answer with when it was given (ms).
export type KeptCommand = "metrics.sales" | "metrics.inventory";
export interface KeptAnswer<R> {
  result: R;
  at: number;
}
// How the core hands a kept answer over: the text it keeps, so that a long answer is parsed once,
// by the view, on its way to the screen.
export interface KeptText {
  text: string;
  at: number;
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
  "settings.getTicketPaper": { args: void; result: { width: TicketPaperWidth } };
  "settings.setTicketPaper": {
    args: { width: number };
    result: { width: TicketPaperWidth };
  };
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
  "products.byCode": {
    args: { code: string };
    result: { product: Product; units: UnitPickerEntry[] } | null;
  };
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
  "answers.kept": {
    args: { cmd: KeptCommand; args: Record<string, unknown> };
    result: KeptText | null;
  };
  "reports.salesWorkbook": {
    args: { report: Json };
    result: { fileName: string; mediaType: string; base64: string };
  };
  "reports.saveSalesWorkbook": {
    args: { report: Json };
    result: { saved: false } | { saved: true; path: string; fileName: string };
  };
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
  // Local tables just written: a write's answer kept, the queue changed, a page pulled.
  changed: { tables: CacheTable[] };
}

export type CacheTable = "units" | "warehouses" | "users" | "products" | "stock_items" | "outbox";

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
