import {
  ArrowLeftRight,
  BarChart3,
  Boxes,
  Package,
  PackagePlus,
  RefreshCw,
  Ruler,
  ShoppingCart,
  SlidersHorizontal,
  TriangleAlert,
  Users,
  Warehouse,
  Zap,
  type LucideIcon,
} from "lucide-react";
import { canSee } from "./permissions";

export interface NavEntry {
  label: string;
  to: string;
  permissions: string[];
  icon: LucideIcon;
}

export interface NavGroup {
  // The warehouse group has no fixed title: it carries the active warehouse's name.
  title: string | null;
  entries: NavEntry[];
}

export const NAV_GROUPS: NavGroup[] = [
  {
    title: null,
    entries: [
      { label: "Inventario", to: "/inventory", permissions: ["inventory.view"], icon: Boxes },
      {
        label: "Producto rápido",
        to: "/products/quick",
        permissions: ["products.create"],
        icon: PackagePlus,
      },
      {
        label: "Traslados",
        to: "/inventory/warehouse-transfers",
        permissions: ["inventory.warehouse_transfer"],
        icon: ArrowLeftRight,
      },
      {
        label: "Alertas de stock",
        to: "/inventory/stock-alerts",
        permissions: ["inventory.manage_minimums"],
        icon: TriangleAlert,
      },
      {
        label: "Cantidad rápida",
        to: "/inventory/quick-stock",
        permissions: ["inventory.adjust"],
        icon: SlidersHorizontal,
      },
    ],
  },
  {
    title: "Catálogo",
    entries: [
      { label: "Productos", to: "/products", permissions: ["products.view"], icon: Package },
      { label: "Unidades", to: "/catalog/units", permissions: ["units.view"], icon: Ruler },
      { label: "Almacenes", to: "/warehouses", permissions: ["warehouses.view"], icon: Warehouse },
    ],
  },
  {
    title: "Comercial",
    entries: [
      {
        label: "Ventas",
        to: "/erp/sales",
        permissions: ["sales_orders.view"],
        icon: ShoppingCart,
      },
      {
        label: "Generar venta",
        to: "/erp/sales/quick",
        permissions: ["sales_orders.create"],
        icon: Zap,
      },
      {
        label: "Métricas de ventas",
        to: "/erp/sales/metrics",
        permissions: ["sales_orders.view"],
        icon: BarChart3,
      },
    ],
  },
  {
    title: "Administración",
    entries: [
      { label: "Usuarios", to: "/users", permissions: ["users.view"], icon: Users },
      { label: "Sincronización", to: "/sync", permissions: [], icon: RefreshCw },
    ],
  },
];

// The groups with only the entries the user may see; a group left empty is dropped.
export function visibleGroups(permissions: readonly string[]): NavGroup[] {
  return NAV_GROUPS.map((group) => ({
    ...group,
    entries: group.entries.filter((entry) => canSee(permissions, entry.permissions)),
  })).filter((group) => group.entries.length > 0);
}

// The longest target that is the path itself or a leading part of it ending at a "/".
export function activeTarget(path: string, targets: readonly string[]): string | null {
  let best: string | null = null;
  for (const target of targets) {
    const matches = path === target || path.startsWith(`${target}/`);
    if (matches && (best === null || target.length > best.length)) best = target;
  }
  return best;
}

const SEGMENT_LABELS: Record<string, string> = {
  new: "Nuevo",
  edit: "Editar",
  receipts: "Recepciones",
  "purchase-orders": "Órdenes de compra",
  orders: "Órdenes",
  quotes: "Presupuestos",
  invoices: "Facturas",
  "supplier-invoices": "Facturas de proveedor",
  "goods-receipts": "Albaranes",
  accounts: "Cuentas",
  journal: "Diario",
  ledger: "Mayor",
  reports: "Informes",
  "fiscal-years": "Ejercicios fiscales",
  statements: "Extractos",
  reconciliation: "Conciliación",
  categories: "Categorías",
  units: "Unidades",
  owners: "Propietarios",
  partners: "Clientes/Proveedores",
  series: "Series",
  "tax-rates": "IVA",
  valuation: "Valoración",
  deliveries: "Entregas",
  transfer: "Transferencia",
  adjust: "Ajuste",
  "state-change": "Cambio de estado",
  company: "Empresa",
  products: "Productos",
};

// Paths with no screen of their own, such as "erp" and "catalog": their segments name no page,
// so the trail leaves them out ("Inicio › Ventas › Generar venta").
const PATHS_WITHOUT_PAGE = new Set([
  "/erp",
  "/catalog",
  "/receiving",
  "/erp/products",
  "/erp/purchasing",
  "/erp/banking",
  "/erp/sales/orders",
  "/erp/sales/quotes",
  "/erp/purchasing/orders",
  "/erp/purchasing/goods-receipts",
  "/erp/purchasing/supplier-invoices",
  "/erp/banking/accounts",
  "/erp/banking/statements",
  "/receiving/purchase-orders",
  "/receiving/receipts",
]);

export interface Crumb {
  label: string;
  // null for the current page and for crumbs that must not link
  href: string | null;
}

const ENTRY_LABELS = new Map(
  NAV_GROUPS.flatMap((group) => group.entries.map((entry) => [entry.to, entry.label])),
);

const DIGITS = /^\d+$/;

function crumbLabel(segment: string, path: string): string {
  const entryLabel = ENTRY_LABELS.get(path);
  if (entryLabel !== undefined) return entryLabel;
  if (Object.hasOwn(SEGMENT_LABELS, segment)) return SEGMENT_LABELS[segment];
  if (DIGITS.test(segment)) return `#${segment}`;
  return segment.charAt(0).toUpperCase() + segment.slice(1);
}

export function breadcrumbs(pathname: string): Crumb[] {
  const segments = pathname.split("/").filter((s) => s !== "");
  const crumbs: Crumb[] = [{ label: "Inicio", href: segments.length === 0 ? null : "/" }];
  segments.forEach((segment, index) => {
    const path = `/${segments.slice(0, index + 1).join("/")}`;
    if (PATHS_WITHOUT_PAGE.has(path)) return;
    const isLast = index === segments.length - 1;
    const linkable = !isLast && !DIGITS.test(segment);
    crumbs.push({ label: crumbLabel(segment, path), href: linkable ? path : null });
  });
  return crumbs;
}
