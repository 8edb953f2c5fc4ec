import { lazy, Suspense, type ReactNode } from "react";
import { createBrowserRouter, type RouteObject } from "react-router";
import { AppShell } from "@/features/shell/app-shell";
import { HomePage } from "@/features/home/home-page";
import { QuickStockPage } from "@/features/inventory/quick-stock-page";
import { StockAlertsPage } from "@/features/inventory/stock-alerts-page";
import { StockListPage } from "@/features/inventory/stock-list-page";
import { TransferFormPage } from "@/features/inventory/transfer-form-page";
import { TransfersListPage } from "@/features/inventory/transfers-list-page";
import { LoginPage } from "@/features/session/login-page";
import { RegisterPage } from "@/features/session/register-page";
import { ProductDetailPage } from "@/features/products/product-detail-page";
import { ProductFormPage } from "@/features/products/product-form-page";
import { ProductsListPage } from "@/features/products/products-list-page";
import { QuickProductPage } from "@/features/products/quick-product-page";
import { QuickSalePage } from "@/features/sales/quick-sale-page";
import { SaleDetailPage } from "@/features/sales/sale-detail-page";
import { SalesListPage } from "@/features/sales/sales-list-page";
import { SyncPage } from "@/features/sync/sync-page";
import { UnitFormPage } from "@/features/units/unit-form-page";
import { UnitsListPage } from "@/features/units/units-list-page";
import { UserDetailPage } from "@/features/users/user-detail-page";
import { UserFormPage } from "@/features/users/user-form-page";
import { UsersListPage } from "@/features/users/users-list-page";
import { WarehouseDetailPage } from "@/features/warehouses/warehouse-detail-page";
import { WarehouseFormPage } from "@/features/warehouses/warehouse-form-page";
import { WarehousesListPage } from "@/features/warehouses/warehouses-list-page";
import { LoadingPlaceholder } from "@/components/loading-placeholder";
import { ErrorScreen } from "./error-screen";
import { ProtectedGuard, PublicGuard } from "./guards";
import { NotFoundPage } from "./not-found";
import { PROTECTED_ROUTES, PUBLIC_ROUTES, type RouteEntry, type Screen } from "./route-table";

// The metrics screen and its chart load on first visit, so signing in never waits for them.
const SalesMetricsPage = lazy(() => import("@/features/metrics/sales-metrics-page"));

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
  salesMetrics: () => (
    <Suspense fallback={<LoadingPlaceholder rows={6} />}>
      <SalesMetricsPage />
    </Suspense>
  ),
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
