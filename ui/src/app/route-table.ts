import { matchRoutes } from "react-router";

export type Screen =
  | "login"
  | "register"
  | "home"
  | "units"
  | "unitNew"
  | "unitEdit"
  | "users"
  | "userNew"
  | "userDetail"
  | "userEdit"
  | "products"
  | "productQuick"
  | "productNew"
  | "productDetail"
  | "productEdit"
  | "warehouses"
  | "warehouseNew"
  | "warehouseDetail"
  | "warehouseEdit"
  | "inventory"
  | "transfers"
  | "transferNew"
  | "stockAlerts"
  | "quickStock"
  | "sales"
  | "quickSale"
  | "salesMetrics"
  | "saleDetail"
  | "sync"
  | "notFound";

export interface RouteEntry {
  path: string;
  screen: Screen;
}

// Shown only while nobody is signed in.
export const PUBLIC_ROUTES: RouteEntry[] = [
  { path: "/login", screen: "login" },
  { path: "/register", screen: "register" },
];

// Shown only to a signed-in user, inside the shell. Literal segments outrank ":id" whatever
// the order here: the router ranks routes by their segments, not by their position.
export const PROTECTED_ROUTES: RouteEntry[] = [
  { path: "/", screen: "home" },
  { path: "/catalog/units", screen: "units" },
  { path: "/catalog/units/new", screen: "unitNew" },
  { path: "/catalog/units/:id/edit", screen: "unitEdit" },
  { path: "/users", screen: "users" },
  { path: "/users/new", screen: "userNew" },
  { path: "/users/:id", screen: "userDetail" },
  { path: "/users/:id/edit", screen: "userEdit" },
  { path: "/products", screen: "products" },
  { path: "/products/quick", screen: "productQuick" },
  { path: "/products/new", screen: "productNew" },
  { path: "/products/:id", screen: "productDetail" },
  { path: "/products/:id/edit", screen: "productEdit" },
  { path: "/warehouses", screen: "warehouses" },
  { path: "/warehouses/new", screen: "warehouseNew" },
  { path: "/warehouses/:id", screen: "warehouseDetail" },
  { path: "/warehouses/:id/edit", screen: "warehouseEdit" },
  { path: "/inventory", screen: "inventory" },
  { path: "/inventory/warehouse-transfers", screen: "transfers" },
  { path: "/inventory/warehouse-transfers/new", screen: "transferNew" },
  { path: "/inventory/stock-alerts", screen: "stockAlerts" },
  { path: "/inventory/quick-stock", screen: "quickStock" },
  { path: "/erp/sales", screen: "sales" },
  { path: "/erp/sales/quick", screen: "quickSale" },
  { path: "/erp/sales/metrics", screen: "salesMetrics" },
  { path: "/erp/sales/orders/:id", screen: "saleDetail" },
  { path: "/sync", screen: "sync" },
  { path: "*", screen: "notFound" },
];

export type RouteGroup = "public" | "protected";

export interface RouteMatch {
  group: RouteGroup;
  screen: Screen;
  params: Record<string, string | undefined>;
}

const MATCH_TREE = [
  { id: "public", children: PUBLIC_ROUTES.map((r) => ({ id: r.screen, path: r.path })) },
  { id: "protected", children: PROTECTED_ROUTES.map((r) => ({ id: r.screen, path: r.path })) },
];

// Which screen the router shows for a path; the same ranking the router itself applies.
export function matchScreen(pathname: string): RouteMatch {
  const matches = matchRoutes(MATCH_TREE, pathname) ?? [];
  const [group, leaf] = matches;
  return {
    group: group.route.id as RouteGroup,
    screen: leaf.route.id as Screen,
    params: leaf.params,
  };
}
