import { useNavigate, useParams } from "react-router";
import { Button } from "@/components/button";
import { Card, CardContent } from "@/components/card";
import { FormField } from "@/components/form-field";
import { FormInput } from "@/components/form-input";
import { FormMessage } from "@/components/form-message";
import { LoadingPlaceholder } from "@/components/loading-placeholder";
import { NativeSelect } from "@/components/native-select";
import { PageHeader } from "@/components/page-header";
import { SubmitButton } from "@/components/submit-button";
import { useOnline } from "@/lib/connection";
import type { CompanyUser, Warehouse } from "@/lib/contract";
import { announce, fieldMessage, formMessage, showSaveFailure, useSaveForm } from "@/lib/form";
import { useSession } from "@/lib/session";
import { useCachedUser } from "./api/get-user";
import { useWarehouseChoices } from "./api/list-warehouse-choices";
import { USER_FIELD_SOURCES, useSaveUser, type UserValues } from "./api/save-user";
import { ROLE_CHOICES, roleText } from "./user-display";

const LIST = "/users";
const SELLER_NEEDS_WAREHOUSE = "El vendedor necesita un almacén asignado.";

export function UserFormPage({ mode }: { mode: "create" | "edit" }) {
  const params = useParams();
  const id = mode === "edit" ? Number(params.id) : null;
  const read = useCachedUser(id);
  // The warehouses are read before the form shows, so an edited seller's warehouse is among the
  // choices when the form takes its values.
  const warehouses = useWarehouseChoices();
  if (read.isLoading || warehouses.isLoading) return <LoadingPlaceholder rows={5} />;
  return (
    <UserForm key={String(id)} user={read.data ?? null} warehouses={warehouses.data?.rows ?? []} />
  );
}

function initialValues(user: CompanyUser | null): UserValues {
  return {
    name: user?.name ?? "",
    email: user?.email ?? "",
    password: "",
    role: user?.roles[0] === "administrador" ? "administrador" : "ventas",
    warehouseId: user?.warehouse_id != null ? String(user.warehouse_id) : "",
  };
}

function UserForm({ user, warehouses }: { user: CompanyUser | null; warehouses: Warehouse[] }) {
  const navigate = useNavigate();
  const online = useOnline();
  const { status } = useSession();
  const save = useSaveUser();
  const form = useSaveForm<UserValues>({ defaultValues: initialValues(user) });
  const saving = form.formState.isSubmitting;
  const editing = user !== null;
  const seller = form.watch("role") === "ventas";

  const submit = form.handleSubmit(async (values) => {
    if (status !== "authenticated") return;
    try {
      announce(await save.mutateAsync({ userId: user?.id ?? null, values, online }));
      void navigate(LIST);
    } catch (error) {
      showSaveFailure(form, error, USER_FIELD_SOURCES);
    }
  });

  const invalid = (name: keyof UserValues) => (fieldMessage(form, name) ? true : undefined);

  return (
    <div className="space-y-6">
      <PageHeader title={editing ? "Editar usuario" : "Nuevo usuario"} />
      <Card className="max-w-xl">
        <CardContent>
          <form className="space-y-5" onSubmit={(event) => void submit(event)} noValidate>
            <FormMessage message={formMessage(form)} />
            <FormInput
              form={form}
              name="name"
              id="user-name"
              label="Nombre *"
              required
              disabled={saving}
            />
            <FormInput
              form={form}
              name="email"
              id="user-email"
              label="Email *"
              type="email"
              required
              disabled={saving}
            />
            <FormInput
              form={form}
              name="password"
              id="user-password"
              label={editing ? "Contraseña (dejar en blanco para no cambiar)" : "Contraseña *"}
              type="password"
              autoComplete="new-password"
              minLength={8}
              required={!editing}
              disabled={saving}
            />
            <FormField id="user-role" label="Rol *" message={fieldMessage(form, "role")}>
              <NativeSelect
                id="user-role"
                required
                disabled={saving}
                aria-invalid={invalid("role")}
                {...form.register("role")}
              >
                <option value="" disabled>
                  Selecciona un rol
                </option>
                {ROLE_CHOICES.map((role) => (
                  <option key={role} value={role}>
                    {roleText(role)}
                  </option>
                ))}
              </NativeSelect>
            </FormField>
            {seller ? (
              <FormField
                id="user-warehouse"
                label="Almacén *"
                help="El vendedor solo ve y vende el stock de su almacén."
                message={fieldMessage(form, "warehouseId")}
              >
                <NativeSelect
                  id="user-warehouse"
                  disabled={saving}
                  aria-invalid={invalid("warehouseId")}
                  {...form.register("warehouseId", {
                    validate: (value, values) =>
                      values.role !== "ventas" || value !== "" || SELLER_NEEDS_WAREHOUSE,
                  })}
                >
                  <option value="">Selecciona el almacén del vendedor</option>
                  {warehouses.map((warehouse) => (
                    <option key={warehouse.id} value={String(warehouse.id)}>
                      {warehouse.name}
                    </option>
                  ))}
                </NativeSelect>
              </FormField>
            ) : null}
            <div className="flex gap-2">
              <SubmitButton pending={saving} pendingText="Guardando…">
                {editing ? "Guardar cambios" : "Crear usuario"}
              </SubmitButton>
              <Button variant="outline" disabled={saving} onClick={() => void navigate(LIST)}>
                Cancelar
              </Button>
            </div>
          </form>
        </CardContent>
      </Card>
    </div>
  );
}
