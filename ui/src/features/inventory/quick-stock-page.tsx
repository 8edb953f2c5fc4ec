import { useState } from "react";
import { toast } from "sonner";
import { BackLink } from "@/components/back-link";
import { Button } from "@/components/button";
import { Card, CardContent } from "@/components/card";
import { FormInput } from "@/components/form-input";
import { FormMessage } from "@/components/form-message";
import { PageHeader } from "@/components/page-header";
import { SubmitButton } from "@/components/submit-button";
import { UnitPicker } from "@/components/unit-picker";
import { failureText, SERVER_OR_CORE } from "@/lib/failure";
import type { PickerOption } from "@/lib/contract";
import { FORM_MESSAGE, formMessage, refuseField, useSaveForm } from "@/lib/form";
import { hasPermission } from "@/lib/permissions";
import { useSession } from "@/lib/session";
import { useCurrentStock } from "./api/current-stock";
import { useQuickStock } from "./api/quick-stock";
import {
  useActiveWarehouseOption,
  useProductSearch,
  useWarehouseSearch,
  warehouseLabel,
} from "./pickers";
import { OptionField } from "./option-field";
import { QueuedStockBadge } from "./queued-stock-badge";
import {
  keptUnit,
  plainNumber,
  previewLines,
  quantityProblem,
  stockEntry,
  TOTAL_TOO_LARGE,
  unitFactor,
  type StockMode,
} from "./quick-stock";

interface Values {
  product: PickerOption | null;
  warehouse: PickerOption | null;
  quantity: string;
}

export function QuickStockPage() {
  const { user } = useSession();
  if (!user || !hasPermission(user.permissions, "inventory.adjust")) {
    return <p className="text-sm text-muted-foreground">Sin acceso para ajustar stock.</p>;
  }
  return <QuickStockForm />;
}

function QuickStockForm() {
  const { status } = useSession();
  const activeOption = useActiveWarehouseOption();
  const searchProducts = useProductSearch();
  const searchWarehouses = useWarehouseSearch();
  const quickStock = useQuickStock();
  const [mode, setMode] = useState<StockMode>("add");
  const [chosenUnit, setChosenUnit] = useState<number | null>(null);
  const form = useSaveForm<Values>({
    defaultValues: { product: null, warehouse: activeOption, quantity: "" },
  });
  const product = form.watch("product");
  const warehouse = form.watch("warehouse");
  const current = useCurrentStock(product?.id ?? null, warehouse?.id ?? null);
  const unitId = keptUnit(current.units, chosenUnit);
  const unit = current.units.find((entry) => entry.unit_id === unitId);
  const factor = unitFactor(current.units, unitId);
  const entry = stockEntry(form.watch("quantity"), mode, factor, current.quantity);
  const waitingForFigure =
    mode === "add" && product !== null && warehouse !== null && current.quantity === null;

  const submit = form.handleSubmit(async (values) => {
    if (status !== "authenticated") return;
    form.clearErrors();
    if (!values.product) return refuseField(form, "product", "Selecciona el producto.");
    if (!values.warehouse) return refuseField(form, "warehouse", "Selecciona el almacén.");
    const typed = stockEntry(values.quantity, mode, factor, current.quantity);
    if (!typed) {
      return refuseField(form, "quantity", quantityProblem(values.quantity) ?? TOTAL_TOO_LARGE);
    }
    // An add is only computed from a known figure.
    if (mode === "add" && current.quantity === null) return;
    try {
      const outcome = await quickStock.submit({
        productId: values.product.id,
        warehouseId: values.warehouse.id,
        mode,
        entry: typed,
      });
      if (outcome.queued) toast.info("Cambio encolado. Se aplicará al reconectar.");
      else toast.success(mode === "add" ? "Existencias añadidas." : "Existencias corregidas.");
      form.reset({ product: null, warehouse: activeOption, quantity: "" });
      setChosenUnit(null);
    } catch (error) {
      form.setError(FORM_MESSAGE, {
        type: "server",
        message: failureText(error, { shows: SERVER_OR_CORE }),
      });
    }
  });

  return (
    <div className="space-y-5">
      <BackLink to="/inventory">Inventario</BackLink>
      <PageHeader
        title="Existencias"
        description="Añade lo que entra en el almacén o corrige el total."
      />
      <Card className="max-w-xl">
        <CardContent>
          <form className="space-y-5" noValidate onSubmit={(event) => void submit(event)}>
            <FormMessage message={formMessage(form)} />
            <OptionField
              form={form}
              name="product"
              id="stock-product"
              label="Producto"
              placeholder="Selecciona el producto"
              search={searchProducts}
              onChosen={() => setChosenUnit(null)}
            />
            <OptionField
              form={form}
              name="warehouse"
              id="stock-warehouse"
              label="Almacén"
              placeholder="Selecciona el almacén"
              search={searchWarehouses}
              valueLabel={(value) => warehouseLabel(value, activeOption)}
            />
            {product && warehouse ? (
              <div className="space-y-4 rounded-lg border bg-muted/30 p-4">
                <p className="flex items-baseline justify-between text-sm">
                  <span className="text-muted-foreground">Existencias actuales</span>
                  <span className="inline-flex items-center gap-2">
                    {current.queued ? <QueuedStockBadge text={current.queued} /> : null}
                    <span className="font-semibold tabular-nums" data-testid="current-stock">
                      {current.quantity === null ? "—" : plainNumber(current.quantity)}
                    </span>
                  </span>
                </p>
                <div className="grid grid-cols-2 gap-2">
                  <Button
                    variant={mode === "add" ? "default" : "outline"}
                    aria-pressed={mode === "add"}
                    onClick={() => setMode("add")}
                  >
                    Añadir
                  </Button>
                  <Button
                    variant={mode === "set" ? "default" : "outline"}
                    aria-pressed={mode === "set"}
                    onClick={() => setMode("set")}
                  >
                    Corregir el total
                  </Button>
                </div>
                <UnitPicker
                  id="stock-unit"
                  productId={product.id}
                  entries={current.units}
                  value={unitId}
                  onChoose={setChosenUnit}
                  onUnitsChanged={current.reread}
                />
              </div>
            ) : null}
            <FormInput
              form={form}
              name="quantity"
              id="stock-quantity"
              label={mode === "add" ? "Cantidad a añadir *" : "Cantidad total *"}
              decimal
            />
            {entry ? (
              <div
                data-testid="stock-preview"
                className="space-y-1 rounded-lg border bg-muted/40 px-3 py-2 text-sm tabular-nums"
              >
                {previewLines(entry, mode, factor, unit?.unit_name, current.quantity).map(
                  (line) => (
                    <p key={line}>{line}</p>
                  ),
                )}
              </div>
            ) : null}
            <SubmitButton
              pending={quickStock.isPending}
              pendingText="Guardando…"
              disabled={waitingForFigure}
            >
              {mode === "add" ? "Añadir existencias" : "Corregir existencias"}
            </SubmitButton>
          </form>
        </CardContent>
      </Card>
    </div>
  );
}
