import type { ReactNode } from "react";
import { createBrowserRouter, type RouteObject } from "react-router";
import { AppShell } from "@/features/shell/app-shell";
import { HomePage } from "@/features/home/home-page";
import { LoginPage } from "@/features/session/login-page";
import { RegisterPage } from "@/features/session/register-page";
import { lazyComponent, loadAhead } from "@/lib/lazy-component";
import { ErrorScreen } from "./error-screen";
import { ProtectedGuard, PublicGuard } from "./guards";
import { NotFoundPage } from "./not-found";
import {
  matchScreen,
  PROTECTED_ROUTES,
  PUBLIC_ROUTES,
  type RouteEntry,
  type Screen,
} from "./route-table";

// The sign-in screens, the shell and the home it opens on come with the first script; every other
// screen is its own chunk, fetched on first visit, so neither the sign-in screen nor the home
// waits for the code of screens nobody has opened yet.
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

// Each group catches the errors of its screens; the error screen then replaces the whole window.
// The chunk of the screen the program opens on is fetched while the session is restored, so that
// screen is drawn as soon as the guard lets it, without a fallback.
export function createAppRouter() {
  loadAhead(SCREENS[matchScreen(window.location.pathname).screen]());
  return createBrowserRouter([
    { errorElement: <ErrorScreen />, element: <PublicGuard />, children: toRoutes(PUBLIC_ROUTES) },
    {
      errorElement: <ErrorScreen />,
      element: <ProtectedGuard shell={(screen) => <AppShell>{screen}</AppShell>} />,
      children: toRoutes(PROTECTED_ROUTES),
    },
  ]);
}
