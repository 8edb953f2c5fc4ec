import { useLocalRecord } from "@/lib/data";

// What a role grants, as the core knows it; an unknown role grants nothing.
export function useRolePermissions(role: string | undefined) {
  return useLocalRecord("users.permissions", { rol: role ?? "" }, role !== undefined);
}
