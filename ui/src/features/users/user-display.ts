// How the users screens show roles, dates and permissions.

const ROLE_LABELS: Record<string, string> = {
  administrador: "Administrador",
  ventas: "Vendedor",
};

// The roles a user can be given, in the order the form offers them.
export const ROLE_CHOICES = ["administrador", "ventas"] as const;
export type RoleChoice = (typeof ROLE_CHOICES)[number];

export function roleText(role: string): string {
  return Object.hasOwn(ROLE_LABELS, role) ? ROLE_LABELS[role] : role;
}

export function rolesText(roles: readonly string[]): string {
  return roles.length === 0 ? "—" : roles.map(roleText).join(", ");
}

export function roleToServer(role: RoleChoice): "admin" | "vendedor" {
  return role === "administrador" ? "admin" : "vendedor";
}

// An empty text shows "—"; a date and time shows its date the way the system writes short
// dates; anything else as it came.
export function dateText(text: string | null | undefined, locale?: string): string {
  if (!text) return "—";
  const time = Date.parse(text);
  if (Number.isNaN(time)) return text;
  return new Date(time).toLocaleDateString(locale);
}

const GROUP_HEADINGS: Record<string, string> = {
  users: "Usuarios",
  products: "Productos",
  units: "Unidades",
  owners: "Propietarios",
  categories: "Categorías",
  inventory: "Inventario",
  warehouses: "Almacenes",
  zones: "Zonas",
  locations: "Ubicaciones",
  receiving: "Recepción",
  outbound: "Salidas",
  returns: "Devoluciones",
  stock_counts: "Conteos",
};

export interface PermissionGroup {
  key: string;
  heading: string;
  permissions: string[];
}

// Grouped by the text before the first dot ("otros" when there is none), groups in plain text
// order of their keys, permissions in the order of the list.
export function groupPermissions(permissions: readonly string[]): PermissionGroup[] {
  const groups = new Map<string, string[]>();
  for (const permission of permissions) {
    const dot = permission.indexOf(".");
    const key = (dot < 0 ? permission : permission.slice(0, dot)) || "otros";
    groups.set(key, [...(groups.get(key) ?? []), permission]);
  }
  return [...groups.keys()]
    .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
    .map((key) => ({
      key,
      heading: Object.hasOwn(GROUP_HEADINGS, key) ? GROUP_HEADINGS[key] : key,
      permissions: groups.get(key) ?? [],
    }));
}
