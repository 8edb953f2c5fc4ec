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
