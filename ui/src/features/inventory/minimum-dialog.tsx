import { useState } from "react";
import { Controller } from "react-hook-form";
import { toast } from "sonner";
import { Button } from "@/components/button";
import { DecimalInput } from "@/components/decimal-input";
import {
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  DialogTrigger,
} from "@/components/dialog";
import { FormField } from "@/components/form-field";
import { FormMessage } from "@/components/form-message";
import { SearchCombobox } from "@/components/search-combobox";
import { SubmitButton } from "@/components/submit-button";
import { useOnline } from "@/lib/connection";
import { errorMessage, type PickerOption } from "@/lib/core";
import { FORM_MESSAGE, fieldMessage, formMessage, refuseField, useSaveForm } from "@/lib/form";
import { useSession } from "@/lib/session";
import { useSaveMinimum } from "./api/stock-alerts";
import {
  useActiveWarehouseOption,
  useProductSearch,
  useWarehouseSearch,
  warehouseLabel,
} from "./pickers";
import { readLevels } from "./stock-alerts";

interface Values {
  product: PickerOption | null;
  warehouse: PickerOption | null;
  minimum: string;
  reorder: string;
}

// The values typed stay while the screen is shown, also when the dialog is closed and opened.
export function MinimumDialog() {
  const { status } = useSession();
  const online = useOnline();
  const activeOption = useActiveWarehouseOption();
  const searchProducts = useProductSearch();
  const searchWarehouses = useWarehouseSearch();
  const saveMinimum = useSaveMinimum();
  const [open, setOpen] = useState(false);
  const form = useSaveForm<Values>({
    defaultValues: { product: null, warehouse: activeOption, minimum: "", reorder: "" },
  });

  const submit = form.handleSubmit(async (values) => {
    if (status !== "authenticated") return;
    form.clearErrors();
    if (!values.product) return refuseField(form, "product", "Selecciona el producto.");
    if (!values.warehouse) return refuseField(form, "warehouse", "Selecciona el almacén.");
    const levels = readLevels(values.minimum, values.reorder);
    if ("field" in levels) return refuseField(form, levels.field, levels.message);
    try {
      const outcome = await saveMinimum.save({
        productId: values.product.id,
        warehouseId: values.warehouse.id,
        online,
        levels,
      });
      if (outcome.queued) toast.info("Mínimo encolado. Se guardará al reconectar.");
      else toast.success("Mínimo guardado.");
      setOpen(false);
    } catch (error) {
      form.setError(FORM_MESSAGE, { type: "server", message: errorMessage(error) });
    }
  });

  const busy = saveMinimum.isPending;
  return (
    <Dialog open={open} onOpenChange={(next) => !busy && setOpen(next)}>
      <DialogTrigger asChild>
        <Button>Fijar mínimo</Button>
      </DialogTrigger>
      <DialogContent aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>Fijar stock mínimo</DialogTitle>
        </DialogHeader>
        <form className="space-y-4" noValidate onSubmit={(event) => void submit(event)}>
          <FormMessage message={formMessage(form)} />
          <FormField id="minimum-product" label="Producto" message={fieldMessage(form, "product")}>
            <Controller
              control={form.control}
              name="product"
              render={({ field }) => (
                <SearchCombobox
                  id="minimum-product"
                  ref={field.ref}
                  value={field.value?.id ?? null}
                  valueLabel={field.value?.label}
                  placeholder="Selecciona el producto"
                  search={searchProducts}
                  onChange={field.onChange}
                  invalid={Boolean(fieldMessage(form, "product"))}
                />
              )}
            />
          </FormField>
          <FormField
            id="minimum-warehouse"
            label="Tarvik"
            message={fieldMessage(form, "warehouse")}
          >
            <Controller
              control={form.control}
              name="warehouse"
              render={({ field }) => (
                <SearchCombobox
                  id="minimum-warehouse"
                  ref={field.ref}
                  value={field.value?.id ?? null}
                  valueLabel={warehouseLabel(field.value, activeOption)}
                  placeholder="Selecciona el almacén"
                  search={searchWarehouses}
                  onChange={field.onChange}
                  invalid={Boolean(fieldMessage(form, "warehouse"))}
                />
              )}
            />
          </FormField>
          <div className="grid gap-4 sm:grid-cols-2">
            <FormField
              id="minimum-minimum"
              label="Cantidad mínima *"
              message={fieldMessage(form, "minimum")}
            >
              <DecimalInput
                id="minimum-minimum"
                aria-invalid={fieldMessage(form, "minimum") ? true : undefined}
                {...form.register("minimum")}
              />
            </FormField>
            <FormField
              id="minimum-reorder"
              label="Reposición"
              message={fieldMessage(form, "reorder")}
            >
              <DecimalInput
                id="minimum-reorder"
                aria-invalid={fieldMessage(form, "reorder") ? true : undefined}
                {...form.register("reorder")}
              />
            </FormField>
          </div>
          <DialogFooter>
            <Button variant="outline" disabled={busy} onClick={() => setOpen(false)}>
              Cancelar
            </Button>
            <SubmitButton pending={busy} pendingText="Guardando…">
              Guardar mínimo
            </SubmitButton>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
