import { useState } from "react";
import { toast } from "sonner";
import { Button } from "@/components/button";
import { FormInput } from "@/components/form-input";
import {
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  DialogTrigger,
} from "@/components/dialog";
import { FormMessage } from "@/components/form-message";
import { SubmitButton } from "@/components/submit-button";
import { useOnline } from "@/lib/connection";
import { failureText, SERVER_OR_CORE } from "@/lib/failure";
import type { PickerOption } from "@/lib/contract";
import { FORM_MESSAGE, formMessage, refuseField, useSaveForm } from "@/lib/form";
import { useSession } from "@/lib/session";
import { useSaveMinimum } from "./api/stock-alerts";
import {
  useActiveWarehouseOption,
  useProductSearch,
  useWarehouseSearch,
  warehouseLabel,
} from "./pickers";
import { OptionField } from "./option-field";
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
      form.setError(FORM_MESSAGE, {
        type: "server",
        message: failureText(error, { shows: SERVER_OR_CORE }),
      });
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
          <OptionField
            form={form}
            name="product"
            id="minimum-product"
            label="Producto"
            placeholder="Selecciona el producto"
            search={searchProducts}
          />
          <OptionField
            form={form}
            name="warehouse"
            id="minimum-warehouse"
            label="Almacén"
            placeholder="Selecciona el almacén"
            search={searchWarehouses}
            valueLabel={(value) => warehouseLabel(value, activeOption)}
          />
          <div className="grid gap-4 sm:grid-cols-2">
            <FormInput
              form={form}
              name="minimum"
              id="minimum-minimum"
              label="Cantidad mínima *"
              decimal
            />
            <FormInput form={form} name="reorder" id="minimum-reorder" label="Reposición" decimal />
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
