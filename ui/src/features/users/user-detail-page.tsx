import { Trash2 } from "lucide-react";
import { Link, useNavigate, useParams } from "react-router";
import { BackLink } from "@/components/back-link";
import { Badge } from "@/components/badge";
import { Button } from "@/components/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/card";
import { ConfirmDialog } from "@/components/confirm-dialog";
import { LabelValue } from "@/components/label-value";
import { LoadingPlaceholder } from "@/components/loading-placeholder";
import { PageHeader } from "@/components/page-header";
import { QueuedMark } from "@/components/queued-mark";
import { useOnline } from "@/lib/connection";
import type { CompanyUser } from "@/lib/contract";
import { hasPermission } from "@/lib/permissions";
import { useSession } from "@/lib/session";
import { failureText } from "@/lib/failure";
import { NO_SESSION, OFFLINE, useDeleteUser } from "./api/delete-user";
import { useUserDetail } from "./api/get-user";
import { useRolePermissions } from "./api/role-permissions";
import { dateText, roleText } from "./user-display";

export function UserDetailPage() {
  const params = useParams();
  const detail = useUserDetail(Number(params.id));
  if (detail.isLoading) return <LoadingPlaceholder rows={6} />;
  const user = detail.user;
  if (!user) return <p className="text-sm text-muted-foreground">Usuario no encontrado.</p>;
  return <UserDetail user={user} queued={detail.queued} />;
}

function UserDetail({ user, queued }: { user: CompanyUser; queued: boolean }) {
  const online = useOnline();
  const session = useSession();
  const me = session.user;
  const mayDelete =
    me !== null && me.id !== user.id && hasPermission(me.permissions, "users.delete");

  return (
    <div className="space-y-5">
      <BackLink to="/users">Usuarios</BackLink>
      <PageHeader
        title={user.name}
        mark={queued ? <QueuedMark /> : null}
        description={user.email}
        actions={
          <>
            <Button asChild variant="outline">
              <Link to={`/users/${user.id}/edit`}>Editar</Link>
            </Button>
            {mayDelete ? <DeleteUser user={user} /> : null}
          </>
        }
      />
      <div className="grid gap-5 lg:grid-cols-3">
        <Card>
          <CardHeader>
            <CardTitle>Información</CardTitle>
          </CardHeader>
          <CardContent className="space-y-4">
            <LabelValue label="Correo" value={user.email} />
            <LabelValue label="Alta" value={dateText(user.created_at)} />
            <div className="space-y-1">
              <div className="text-xs text-muted-foreground">Roles</div>
              <div className="flex flex-wrap gap-1.5">
                {user.roles.length === 0
                  ? "—"
                  : user.roles.map((role) => (
                      <Badge key={role} variant="secondary">
                        {roleText(role)}
                      </Badge>
                    ))}
              </div>
            </div>
          </CardContent>
        </Card>
        <Card className="lg:col-span-2">
          <CardHeader>
            <CardTitle>Permisos</CardTitle>
          </CardHeader>
          <CardContent>
            {online ? (
              <Permissions role={user.roles[0]} />
            ) : (
              <p className="text-sm text-muted-foreground">
                Conéctate para ver los permisos del usuario.
              </p>
            )}
          </CardContent>
        </Card>
      </div>
    </div>
  );
}

// What the user's role grants, grouped by resource.
function Permissions({ role }: { role: string | undefined }) {
  const read = useRolePermissions(role);
  if (read.isLoading) return null;
  const groups = read.data ?? [];
  if (groups.length === 0) {
    return <p className="text-sm text-muted-foreground">Sin permisos asignados.</p>;
  }
  return (
    <div className="space-y-4">
      {groups.map((group) => (
        <div key={group.key} className="space-y-1.5">
          <div className="text-sm font-medium">{group.heading}</div>
          <div className="flex flex-wrap gap-1.5">
            {group.permissions.map((permission) => (
              <Badge key={permission.key} variant="outline" className="font-normal">
                {permission.label}
              </Badge>
            ))}
          </div>
        </div>
      ))}
    </div>
  );
}

function DeleteUser({ user }: { user: CompanyUser }) {
  const navigate = useNavigate();
  const online = useOnline();
  const { status } = useSession();
  const remove = useDeleteUser();

  async function confirm(): Promise<string | null> {
    if (status !== "authenticated") return NO_SESSION;
    if (!online) return OFFLINE;
    try {
      await remove.mutateAsync(user.id);
    } catch (error) {
      return failureText(error);
    }
    void navigate("/users");
    return null;
  }

  return (
    <ConfirmDialog
      trigger={
        <Button variant="secondary">
          <Trash2 />
          Eliminar
        </Button>
      }
      title="Eliminar usuario"
      description={`Se eliminará a "${user.name}". Esta acción no se puede deshacer.`}
      confirmText="Eliminar"
      successText="Usuario eliminado."
      action={confirm}
    />
  );
}
