import { Trash2 } from "lucide-react";
import { Controller } from "react-hook-form";
import { toast } from "sonner";
import { Badge } from "@/components/badge";
import { Button } from "@/components/button";
import { ConfirmDialog } from "@/components/confirm-dialog";
import { FormField } from "@/components/form-field";
import { SubmitButton } from "@/components/submit-button";
import { useOnline } from "@/lib/connection";
import { useAddProductUnit, useRemoveProductUnit } from "@/lib/product-unit-changes";
import type { ProductUnit, Unit } from "@/lib/contract";
import { fieldMessage, showSaveFailure, useSaveForm } from "@/lib/form";
import { failureText, isApiError } from "@/lib/failure";
import { useSession } from "@/lib/session";
import { unitLabel } from "@/lib/unit-label";
import { OptionPicker } from "./option-picker";

function unitName(entry: ProductUnit): string {
  return entry.unit?.name || `Unidad #${entry.unit_id}`;
}

// The product's units, with removal of any but the base one and an add form for the company
// units the product does not have yet. Both need the server.
export function ProductUnitsEditor({
  productId,
  units,
  available,
}: {
  productId: number;
  units: ProductUnit[];
  available: Unit[];
}) {
  return (
    <div className="space-y-4">
      <ul className="divide-y rounded-lg border">
        {units.length === 0 ? (
          <li className="px-3 py-2.5 text-sm text-muted-foreground">Sin unidades adicionales.</li>
        ) : (
          units.map((entry) => (
            <li key={entry.id} className="flex items-center gap-2 px-3 py-2 text-sm">
              <span className="font-medium">{unitName(entry)}</span>
              <span className="text-muted-foreground">× {entry.factor_to_base}</span>
              {entry.is_base ? <Badge variant="secondary">Base</Badge> : null}
              {entry.is_base ? null : (
                <span className="ml-auto">
                  <RemoveUnit productId={productId} entry={entry} />
                </span>
              )}
            </li>
          ))
        )}
      </ul>
      {available.length > 0 ? <AddUnitForm productId={productId} available={available} /> : null}
    </div>
  );
}

function RemoveUnit({ productId, entry }: { productId: number; entry: ProductUnit }) {
  const online = useOnline();
  const { status } = useSession();
  const remove = useRemoveProductUnit();

  async function confirm(): Promise<string | null> {
    if (status !== "authenticated") return "Sesión no válida.";
    if (!online) return "Sin conexión: no se puede quitar la unidad.";
    try {
      await remove.mutateAsync({ productId, unitId: entry.unit_id });
      return null;
    } catch (error) {
      return failureText(error);
    }
  }

  return (
    <ConfirmDialog
      trigger={
        <Button
          variant="ghost"
          size="icon"
          aria-label="Quitar unidad"
          className="size-7 text-destructive hover:text-destructive"
        >
          <Trash2 />
        </Button>
      }
      title="Quitar unidad"
      description={`Se quitará "${entry.unit?.name || entry.unit_id}" del producto.`}
      confirmText="Quitar"
      successText="Unidad eliminada."
      action={confirm}
    />
  );
}

const UNIT_SOURCES = { unit_id: ["unit_id"] };

function AddUnitForm({ productId, available }: { productId: number; available: Unit[] }) {
  const online = useOnline();
  const { status } = useSession();
  const add = useAddProductUnit();
  const form = useSaveForm<{ unit_id: string }>({ defaultValues: { unit_id: "" } });
  const options = available.map((unit) => ({
    value: String(unit.id),
    label: unitLabel(unit.name, unit.factor),
  }));

  const submit = form.handleSubmit(async ({ unit_id }) => {
    if (status !== "authenticated") return;
    if (!online) {
      toast.error("Sin conexión: no se pueden añadir unidades.");
      return;
    }
    if (unit_id === "") {
      form.setError("unit_id", { message: "Selecciona una unidad." }, { shouldFocus: true });
      return;
    }
    try {
      await add.mutateAsync({ productId, unitId: Number(unit_id) });
      toast.success("Unidad añadida.");
      form.reset({ unit_id: "" });
    } catch (error) {
      if (isApiError(error) && error.status === 422 && error.validationErrors?.unit_id?.length) {
        showSaveFailure(form, error, UNIT_SOURCES);
      } else {
        toast.error(failureText(error));
      }
    }
  });

  return (
    <form
      className="flex flex-wrap items-start gap-2"
      onSubmit={(event) => void submit(event)}
      noValidate
    >
      <div className="min-w-56 flex-1">
        <FormField id="product-unit" label="Unidad" message={fieldMessage(form, "unit_id")}>
          <Controller
            control={form.control}
            name="unit_id"
            render={({ field }) => (
              <OptionPicker
                id="product-unit"
                ref={field.ref}
                options={options}
                value={field.value}
                onChange={field.onChange}
                placeholder="Selecciona unidad"
                invalid={Boolean(fieldMessage(form, "unit_id"))}
              />
            )}
          />
        </FormField>
      </div>
      <SubmitButton className="mt-6" pending={form.formState.isSubmitting} pendingText="Añadiendo…">
        Añadir
      </SubmitButton>
    </form>
  );
}
