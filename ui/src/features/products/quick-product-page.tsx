import { Controller } from "react-hook-form";
import { useNavigate } from "react-router";
import { toast } from "sonner";
import { BackLink } from "@/components/back-link";
import { Card, CardContent } from "@/components/card";
import { FormField } from "@/components/form-field";
import { FormInput } from "@/components/form-input";
import { PageHeader } from "@/components/page-header";
import { SearchCombobox } from "@/components/search-combobox";
import { SubmitButton } from "@/components/submit-button";
import type { PickerOption } from "@/lib/contract";
import { isBlank, parseDecimal } from "@/lib/decimal";
import { LEVEL_LIMITS, limitsProblem, MONEY_LIMITS, type NumberLimits } from "@/lib/number-limits";
import { announce, fieldMessage, refuseField, useSaveForm } from "@/lib/form";
import { failureText, SERVER_OR_RAISED } from "@/lib/failure";
import { hasPermission } from "@/lib/permissions";
import { useSession } from "@/lib/session";
import { useWarehouseSearch } from "@/lib/picker-search";
import {
  quickProductOutcomeText,
  useQuickCreateProduct,
  type QuickProductInput,
} from "./api/quick-create-product";

interface Values {
  name: string;
  salePrice: string;
  bulkPrice: string;
  purchasePrice: string;
  minStock: string;
  quantity: string;
  warehouse: PickerOption | null;
}

const EMPTY: Values = {
  name: "",
  salePrice: "",
  bulkPrice: "",
  purchasePrice: "",
  minStock: "",
  quantity: "",
  warehouse: null,
};

function toInput(values: Values): QuickProductInput {
  return {
    name: values.name,
    sale_price: parseDecimal(values.salePrice) ?? 0,
    purchase_price: parseDecimal(values.purchasePrice),
    bulk_price: parseDecimal(values.bulkPrice),
    min_stock: parseDecimal(values.minStock),
    quantity: parseDecimal(values.quantity),
    warehouse_id: values.warehouse?.id ?? null,
  };
}

// A number field of this screen: empty, or a number of at least 0 within what the server takes.
const numberRule = (required: boolean, limits: NumberLimits) => (text: string) =>
  (isBlank(text) && !required) ||
  ((parseDecimal(text) ?? -1) >= 0 ? (limitsProblem(text, limits) ?? true) : false) ||
  "Indica un número mayor o igual que 0.";

export function QuickProductPage() {
  const { user } = useSession();
  if (!user || !hasPermission(user.permissions, "products.create")) {
    return <p className="text-sm text-muted-foreground">Sin acceso para crear productos.</p>;
  }
  return <QuickProductForm />;
}

function QuickProductForm() {
  const searchWarehouses = useWarehouseSearch();
  const navigate = useNavigate();
  const { status } = useSession();
  const create = useQuickCreateProduct();
  const form = useSaveForm<Values>({ defaultValues: EMPTY });
  const stockOrMinimum = !isBlank(form.watch("minStock")) || !isBlank(form.watch("quantity"));

  const submit = form.handleSubmit(async (values) => {
    if (status !== "authenticated") return;
    const wantsStock = !isBlank(values.minStock) || !isBlank(values.quantity);
    if (wantsStock && !values.warehouse) {
      refuseField(form, "warehouse", "El almacén es obligatorio si indicas stock o mínimo.");
      return;
    }
    try {
      const outcome = await create.mutateAsync(toInput(values));
      announce(quickProductOutcomeText(outcome, values.name));
      void navigate("/products");
    } catch (error) {
      toast.error(failureText(error, { shows: SERVER_OR_RAISED }));
    }
  });

  const numberField = (
    name: "salePrice" | "bulkPrice" | "purchasePrice" | "minStock" | "quantity",
    label: string,
    extra: { required?: boolean; placeholder?: string; help?: string } = {},
  ) => (
    <FormInput
      form={form}
      name={name}
      id={`quick-${name}`}
      label={label}
      decimal
      rules={{
        validate: numberRule(
          extra.required ?? false,
          name === "minStock" || name === "quantity" ? LEVEL_LIMITS : MONEY_LIMITS,
        ),
      }}
      {...extra}
    />
  );

  return (
    <div className="space-y-5">
      <BackLink to="/products">Productos</BackLink>
      <PageHeader
        title="Producto rápido"
        description="Crea un producto con precio de venta. Opcionalmente, mínimo y stock inicial."
      />
      <Card className="max-w-xl">
        <CardContent>
          <form className="space-y-5" onSubmit={(event) => void submit(event)} noValidate>
            <FormInput form={form} name="name" id="quick-name" label="Nombre *" required />
            {numberField("salePrice", "Precio de venta *", { required: true })}
            {numberField("bulkPrice", "Precio por cantidad", {
              placeholder: "Opcional",
              help: "Precio de cada unidad al vender por cajas o paquetes.",
            })}
            {numberField("purchasePrice", "Precio de compra")}
            <div className="grid gap-4 sm:grid-cols-2">
              {numberField("minStock", "Stock mínimo")}
              {numberField("quantity", "Cantidad inicial")}
            </div>
            <FormField
              id="quick-warehouse"
              label={`Almacén ${stockOrMinimum ? "*" : "(para stock/mínimo)"}`}
              message={fieldMessage(form, "warehouse")}
            >
              <Controller
                control={form.control}
                name="warehouse"
                render={({ field }) => (
                  <SearchCombobox
                    id="quick-warehouse"
                    ref={field.ref}
                    value={field.value?.id ?? null}
                    valueLabel={field.value?.label}
                    placeholder="Selecciona el almacén"
                    search={searchWarehouses}
                    onChange={field.onChange}
                    invalid={Boolean(fieldMessage(form, "warehouse"))}
                  />
                )}
              />
            </FormField>
            <SubmitButton pending={create.isPending} pendingText="Creando…">
              Crear producto
            </SubmitButton>
          </form>
        </CardContent>
      </Card>
    </div>
  );
}
