import { visibleGroups, type NavEntry } from "@/lib/navigation";
import { hasPermission } from "@/lib/permissions";

export interface QuickAction {
  label: string;
  to: string;
  permission: string;
}

const QUICK_ACTIONS: QuickAction[] = [
  { label: "Generar venta", to: "/erp/sales/quick", permission: "sales_orders.create" },
  { label: "Crear producto", to: "/products/quick", permission: "products.create" },
  {
    label: "Traslado entre almacenes",
    to: "/inventory/warehouse-transfers/new",
    permission: "inventory.warehouse_transfer",
  },
];

export function quickActions(permissions: readonly string[]): QuickAction[] {
  return QUICK_ACTIONS.filter((action) => hasPermission(permissions, action.permission));
}

export interface AreaGroup {
  title: string;
  entries: NavEntry[];
}

// The sidebar's groups under the sidebar's own rule; the warehouse group, which the sidebar
// titles after the active warehouse, is always "Almacén" here.
export function areaGroups(permissions: readonly string[]): AreaGroup[] {
  return visibleGroups(permissions).map((group) => ({
    title: group.title ?? "Almacén",
    entries: group.entries,
  }));
}
