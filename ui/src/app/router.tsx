import type { ReactNode } from "react";
import { createBrowserRouter, type RouteObject } from "react-router";
import { readStockPageAhead } from "@/features/inventory/api/list-stock";
import { readStockAlertsAhead } from "@/features/inventory/stock-alerts-reads";
import { readSaleAhead } from "@/features/sales/api/sale";
import { readSalesPageAhead } from "@/features/sales/api/sales-list";
import { lazyComponent, loadAhead } from "@/lib/lazy-component";
import { sessionState } from "@/lib/session";
import { ErrorScreen } from "./error-screen";
import { ProtectedGuard, PublicGuard } from "./guards";
import { NotFoundPage } from "./not-found";
import { holdScreen } from "./screen-hold";
import {
  matchScreen,
  PROTECTED_ROUTES,
  PUBLIC_ROUTES,
  type RouteEntry,
  type Screen,
} from "./route-table";

// Every screen, the shell included, is a chunk of its own, fetched on first visit or ahead of it
// (main.tsx fetches the first screen's as soon as the core says who is signed in): the sign-in
// screen waits for neither the shell's code nor any other screen's, the home for none but its own
// and the shell's.
const AppShell = lazyComponent(() => import("@/features/shell/app-shell"), "AppShell");
const HomePage = lazyComponent(() => import("@/features/home/home-page"), "HomePage");
const LoginPage = lazyComponent(() => import("@/features/session/login-page"), "LoginPage");
const RegisterPage = lazyComponent(
  () => import("@/features/session/register-page"),
  "RegisterPage",
);
const UnitsListPage = lazyComponent(
  () => import("@/features/units/units-list-page"),
  "UnitsListPage",
);
const UnitFormPage = lazyComponent(() => import("@/features/units/unit-form-page"), "UnitFormPage");
const UsersListPage = lazyComponent(
  () => import("@/features/users/users-list-page"),
  "UsersListPage",
);
const UserFormPage = lazyComponent(() => import("@/features/users/user-form-page"), "UserFormPage");
const UserDetailPage = lazyComponent(
  () => import("@/features/users/user-detail-page"),
  "UserDetailPage",
);
const ProductsListPage = lazyComponent(
  () => import("@/features/products/products-list-page"),
  "ProductsListPage",
);
const QuickProductPage = lazyComponent(
  () => import("@/features/products/quick-product-page"),
  "QuickProductPage",
);
const ProductFormPage = lazyComponent(
  () => import("@/features/products/product-form-page"),
  "ProductFormPage",
);
const ProductDetailPage = lazyComponent(
  () => import("@/features/products/product-detail-page"),
  "ProductDetailPage",
);
const WarehousesListPage = lazyComponent(
  () => import("@/features/warehouses/warehouses-list-page"),
  "WarehousesListPage",
);
const WarehouseFormPage = lazyComponent(
  () => import("@/features/warehouses/warehouse-form-page"),
  "WarehouseFormPage",
);
const WarehouseDetailPage = lazyComponent(
  () => import("@/features/warehouses/warehouse-detail-page"),
  "WarehouseDetailPage",
);
const StockListPage = lazyComponent(
  () => import("@/features/inventory/stock-list-page"),
  "StockListPage",
);
const TransfersListPage = lazyComponent(
  () => import("@/features/inventory/transfers-list-page"),
  "TransfersListPage",
);
const TransferFormPage = lazyComponent(
  () => import("@/features/inventory/transfer-form-page"),
  "TransferFormPage",
);
const StockAlertsPage = lazyComponent(
  () => import("@/features/inventory/stock-alerts-page"),
  "StockAlertsPage",
);
const QuickStockPage = lazyComponent(
  () => import("@/features/inventory/quick-stock-page"),
  "QuickStockPage",
);
const SalesListPage = lazyComponent(
  () => import("@/features/sales/sales-list-page"),
  "SalesListPage",
);
const QuickSalePage = lazyComponent(
  () => import("@/features/sales/quick-sale-page"),
  "QuickSalePage",
);
const SaleDetailPage = lazyComponent(
  () => import("@/features/sales/sale-detail-page"),
  "SaleDetailPage",
);
const SalesMetricsPage = lazyComponent(
  () => import("@/features/metrics/sales-metrics-page"),
  "default",
);
const SyncPage = lazyComponent(() => import("@/features/sync/sync-page"), "SyncPage");

const SCREENS: Record<Screen, () => ReactNode> = {
  login: () => <LoginPage />,
  register: () => <RegisterPage />,
  home: () => <HomePage />,
  units: () => <UnitsListPage />,
  unitNew: () => <UnitFormPage mode="create" />,
  unitEdit: () => <UnitFormPage mode="edit" />,
  users: () => <UsersListPage />,
  userNew: () => <UserFormPage mode="create" />,
  userDetail: () => <UserDetailPage />,
  userEdit: () => <UserFormPage mode="edit" />,
  products: () => <ProductsListPage />,
  productQuick: () => <QuickProductPage />,
  productNew: () => <ProductFormPage mode="create" />,
  productDetail: () => <ProductDetailPage />,
  productEdit: () => <ProductFormPage mode="edit" />,
  warehouses: () => <WarehousesListPage />,
  warehouseNew: () => <WarehouseFormPage mode="create" />,
  warehouseDetail: () => <WarehouseDetailPage />,
  warehouseEdit: () => <WarehouseFormPage mode="edit" />,
  inventory: () => <StockListPage />,
  transfers: () => <TransfersListPage />,
  transferNew: () => <TransferFormPage />,
  stockAlerts: () => <StockAlertsPage />,
  quickStock: () => <QuickStockPage />,
  sales: () => <SalesListPage />,
  quickSale: () => <QuickSalePage />,
  salesMetrics: () => <SalesMetricsPage />,
  saleDetail: () => <SaleDetailPage />,
  sync: () => <SyncPage />,
  notFound: () => <NotFoundPage />,
};

function toRoutes(entries: RouteEntry[]): RouteObject[] {
  return entries.map(({ path, screen }) => ({ path, element: SCREENS[screen]() }));
}

// The chunks the program opens on, once the session is known: the sign-in screen's without one,
// else the shell's and the screen's the address names (the guards send a signed-in user away
// from the public screens, and a signed-out one to the sign-in). Resolves once they are in, so a
// first draw made after it never suspends: a fallback drawn even for one frame holds the screen
// back until 300 ms after it showed.
export async function loadOpening(): Promise<void> {
  const { user } = await sessionState.heard((state) => state.status !== "loading");
  const { group, screen } = matchScreen(window.location.pathname);
  if (!user) return loadAhead(group === "public" ? SCREENS[screen]() : <LoginPage />);
  await Promise.all([AppShell.load(), group === "protected" ? loadAhead(SCREENS[screen]()) : null]);
}

// Reads a screen asks ahead as soon as the address names it: the router tells of a navigation
// before the screen's first render, which takes a few frames of its own. Each is given the
// address's query (a list's page) and the route's parameters, and gives back what settles once
// the screen has an answer to draw (null when it has one already or will ask nothing).
type ReadAhead = (
  query: URLSearchParams,
  params: Record<string, string | undefined>,
) => Promise<unknown> | null;

const READS_AHEAD: Partial<Record<Screen, ReadAhead>> = {
  inventory: readStockPageAhead,
  stockAlerts: readStockAlertsAhead,
  sales: readSalesPageAhead,
  saleDetail: readSaleAhead,
};

function readAheadFor({
  pathname,
  search,
  key,
}: {
  pathname: string;
  search: string;
  key: string;
}) {
  const { group, screen, params } = matchScreen(pathname);
  if (group !== "protected") return;
  const read = READS_AHEAD[screen]?.(new URLSearchParams(search), params);
  if (read) holdScreen(key, read);
}

// Each group catches the errors of its screens; the error screen then replaces the whole window.
export function createAppRouter() {
  void loadOpening();
  const router = createBrowserRouter([
    { errorElement: <ErrorScreen />, element: <PublicGuard />, children: toRoutes(PUBLIC_ROUTES) },
    {
      errorElement: <ErrorScreen />,
      element: <ProtectedGuard shell={(screen) => <AppShell>{screen}</AppShell>} />,
      children: toRoutes(PROTECTED_ROUTES),
    },
  ]);
  let shown = router.state.location;
  router.subscribe(({ location }) => {
    if (location === shown) return;
    shown = location;
    readAheadFor(location);
  });
  return router;
}
