import { Controller } from "react-hook-form";
import { useNavigate, useParams } from "react-router";
import { Button } from "@/components/button";
import { Card, CardContent } from "@/components/card";
import { FormInput } from "@/components/form-input";
import { FormMessage } from "@/components/form-message";
import { Label } from "@/components/label";
import { LoadingPlaceholder } from "@/components/loading-placeholder";
import { PageHeader } from "@/components/page-header";
import { SubmitButton } from "@/components/submit-button";
import { Switch } from "@/components/switch";
import { useOnline } from "@/lib/connection";
import type { Warehouse } from "@/lib/contract";
import { announce, formMessage, showSaveFailure, useSaveForm } from "@/lib/form";
import { useSession } from "@/lib/session";
import { useWarehouseToEdit } from "./api/get-warehouse";
import { useSaveWarehouse, WAREHOUSE_FIELD_SOURCES } from "./api/save-warehouse";

const LIST = "/warehouses";

interface Values {
  name: string;
  active: boolean;
}

export function WarehouseFormPage({ mode }: { mode: "create" | "edit" }) {
  const params = useParams();
  const id = mode === "edit" ? Number(params.id) : null;
  const read = useWarehouseToEdit(id);
  if (read.isLoading) return <LoadingPlaceholder rows={4} />;
  return <WarehouseForm key={String(id)} mode={mode} warehouse={read.data ?? null} />;
}

function WarehouseForm({
  mode,
  warehouse,
}: {
  mode: "create" | "edit";
  warehouse: Warehouse | null;
}) {
  const navigate = useNavigate();
  const online = useOnline();
  const { status } = useSession();
  const save = useSaveWarehouse();
  const form = useSaveForm<Values>({
    defaultValues: { name: warehouse?.name ?? "", active: warehouse?.active ?? true },
  });
  const saving = form.formState.isSubmitting;
  const editing = warehouse !== null;

  const submit = form.handleSubmit(async (values) => {
    if (status !== "authenticated") return;
    try {
      announce(
        await save.mutateAsync({
          warehouseId: warehouse?.id ?? null,
          name: values.name,
          active: values.active,
          online,
        }),
      );
      void navigate(LIST);
    } catch (error) {
      showSaveFailure(form, error, WAREHOUSE_FIELD_SOURCES);
    }
  });

  return (
    <div className="space-y-6">
      <PageHeader title={mode === "edit" ? "Editar almacén" : "Nuevo almacén"} />
      <Card className="max-w-xl">
        <CardContent>
          <form className="space-y-5" onSubmit={(event) => void submit(event)} noValidate>
            <FormMessage message={formMessage(form)} />
            <FormInput
              form={form}
              name="name"
              id="warehouse-name"
              label="Nombre *"
              required
              disabled={saving}
            />
            <div className="flex items-center justify-between rounded-lg border px-4 py-3">
              <Label htmlFor="warehouse-active">Activo</Label>
              <Controller
                control={form.control}
                name="active"
                render={({ field }) => (
                  <Switch
                    id="warehouse-active"
                    ref={field.ref}
                    checked={field.value}
                    onCheckedChange={field.onChange}
                    disabled={saving}
                  />
                )}
              />
            </div>
            <div className="flex gap-2">
              <SubmitButton pending={saving} pendingText="Guardando…">
                {editing ? "Guardar cambios" : "Crear almacén"}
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
