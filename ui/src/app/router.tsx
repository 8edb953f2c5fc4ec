import { lazy, type ComponentType, type ReactNode } from "react";
import { createBrowserRouter, type RouteObject } from "react-router";
import { AppShell } from "@/features/shell/app-shell";
import { HomePage } from "@/features/home/home-page";
import { LoginPage } from "@/features/session/login-page";
import { RegisterPage } from "@/features/session/register-page";
import { ErrorScreen } from "./error-screen";
import { ProtectedGuard, PublicGuard } from "./guards";
import { NotFoundPage } from "./not-found";
import { PROTECTED_ROUTES, PUBLIC_ROUTES, type RouteEntry, type Screen } from "./route-table";

// The sign-in screens, the shell and the home it opens on come with the first script; every other
// screen is its own chunk, fetched on first visit, so neither the sign-in screen nor the home
// waits for the code of screens nobody has opened yet.
function screen<K extends string, M extends Record<K, ComponentType<any>>>(
  load: () => Promise<M>,
  name: K,
) {
  return lazy(async () => ({ default: (await load())[name] }));
}

const UnitsListPage = screen(() => import("@/features/units/units-list-page"), "UnitsListPage");
const UnitFormPage = screen(() => import("@/features/units/unit-form-page"), "UnitFormPage");
const UsersListPage = screen(() => import("@/features/users/users-list-page"), "UsersListPage");
const UserFormPage = screen(() => import("@/features/users/user-form-page"), "UserFormPage");
const UserDetailPage = screen(() => import("@/features/users/user-detail-page"), "UserDetailPage");
const ProductsListPage = screen(
  () => import("@/features/products/products-list-page"),
  "ProductsListPage",
);
const QuickProductPage = screen(
  () => import("@/features/products/quick-product-page"),
  "QuickProductPage",
);
const ProductFormPage = screen(
  () => import("@/features/products/product-form-page"),
  "ProductFormPage",
);
const ProductDetailPage = screen(
  () => import("@/features/products/product-detail-page"),
  "ProductDetailPage",
);
const WarehousesListPage = screen(
  () => import("@/features/warehouses/warehouses-list-page"),
  "WarehousesListPage",
);
const WarehouseFormPage = screen(
  () => import("@/features/warehouses/warehouse-form-page"),
  "WarehouseFormPage",
);
const WarehouseDetailPage = screen(
  () => import("@/features/warehouses/warehouse-detail-page"),
  "WarehouseDetailPage",
);
const StockListPage = screen(() => import("@/features/inventory/stock-list-page"), "StockListPage");
const TransfersListPage = screen(
  () => import("@/features/inventory/transfers-list-page"),
  "TransfersListPage",
);
const TransferFormPage = screen(
  () => import("@/features/inventory/transfer-form-page"),
  "TransferFormPage",
);
const StockAlertsPage = screen(
  () => import("@/features/inventory/stock-alerts-page"),
  "StockAlertsPage",
);
const QuickStockPage = screen(
  () => import("@/features/inventory/quick-stock-page"),
  "QuickStockPage",
);
const SalesListPage = screen(() => import("@/features/sales/sales-list-page"), "SalesListPage");
const QuickSalePage = screen(() => import("@/features/sales/quick-sale-page"), "QuickSalePage");
const SaleDetailPage = screen(() => import("@/features/sales/sale-detail-page"), "SaleDetailPage");
const SalesMetricsPage = screen(() => import("@/features/metrics/sales-metrics-page"), "default");
const SyncPage = screen(() => import("@/features/sync/sync-page"), "SyncPage");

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
export function createAppRouter() {
  return createBrowserRouter([
    { errorElement: <ErrorScreen />, element: <PublicGuard />, children: toRoutes(PUBLIC_ROUTES) },
    {
      errorElement: <ErrorScreen />,
      element: <ProtectedGuard shell={(screen) => <AppShell>{screen}</AppShell>} />,
      children: toRoutes(PROTECTED_ROUTES),
    },
  ]);
}
