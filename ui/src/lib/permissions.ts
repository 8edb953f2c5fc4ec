const ROLE_LABELS: Record<string, string> = {
  admin: "Administrador",
  administrador: "Administrador",
  ventas: "Ventas",
  vendedor: "Ventas",
  supervisor: "Supervisor",
  operario: "Operario",
  jefe: "Jefe de almacén",
};

const MANAGER_ROLES = ["administrador", "admin", "jefe"];

export function hasPermission(permissions: readonly string[], key: string): boolean {
  return permissions.includes(key);
}

export function hasAnyPermission(permissions: readonly string[], keys: readonly string[]): boolean {
  return keys.some((key) => permissions.includes(key));
}

// An entry that lists no permission is for every signed-in user.
export function canSee(permissions: readonly string[], required: readonly string[]): boolean {
  return required.length === 0 || hasAnyPermission(permissions, required);
}

export function isManager(roles: readonly string[]): boolean {
  return roles.some((role) => MANAGER_ROLES.includes(role));
}

export function roleLabel(roles: readonly string[]): string {
  for (const role of roles) {
    if (Object.hasOwn(ROLE_LABELS, role)) return ROLE_LABELS[role];
  }
  return "Usuario";
}
