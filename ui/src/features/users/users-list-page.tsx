import type { Column } from "@/components/data-table";
import { LocalListScreen, useListQuery } from "@/components/local-list-screen";
import type { CompanyUser } from "@/lib/contract";
import { useUsersPage } from "./api/list-users";
import { dateText, rolesText } from "./user-display";

const COLUMNS: Column<CompanyUser>[] = [
  {
    key: "name",
    header: "Nombre",
    cell: (user) => <span className="font-medium">{user.name}</span>,
  },
  { key: "email", header: "Email" },
  { key: "roles", header: "Roles", cell: (user) => rolesText(user.roles) },
  { key: "created_at", header: "Creado", cell: (user) => dateText(user.created_at) },
];

export function UsersListPage() {
  const { q, page } = useListQuery();
  return (
    <LocalListScreen
      title="Usuarios"
      description="Gestión de usuarios de tu empresa."
      create={{ to: "/users/new", label: "Nuevo usuario" }}
      searchPlaceholder="Buscar por nombre o email…"
      columns={COLUMNS}
      read={useUsersPage(q, page)}
      rowKey={(user) => user.id}
      queuedPath={(user) => `/users/${user.id}`}
      rowLink={(user) => `/users/${user.id}`}
      empty="No hay usuarios en caché local. Sincroniza para obtener datos."
      placeholderRows={6}
      page={page}
    />
  );
}
