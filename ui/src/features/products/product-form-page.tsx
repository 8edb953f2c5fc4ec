import { useNavigate, useParams } from "react-router";
import { Button } from "@/components/button";
import { Card, CardContent } from "@/components/card";
import { FormField } from "@/components/form-field";
import { FormInput } from "@/components/form-input";
import { Input } from "@/components/input";
import { FormMessage } from "@/components/form-message";
import { LoadingPlaceholder } from "@/components/loading-placeholder";
import { PageHeader } from "@/components/page-header";
import { SubmitButton } from "@/components/submit-button";
import { useOnline } from "@/lib/connection";
import type { Product, Unit } from "@/lib/contract";
import { decimalText } from "@/lib/decimal";
import { announce, formMessage, refuseField, showSaveFailure, useSaveForm } from "@/lib/form";
import { useSession } from "@/lib/session";
import { useCompanyUnits } from "./api/fetch-company-units";
import { useProductToEdit } from "./api/get-product";
import { useCachedProductUnits } from "./api/list-product-units";
import { BARCODE_MAX_LENGTH, barcodeProblem } from "./barcode";
import {
  NeedsConnection,
  PRODUCT_FIELD_SOURCES,
  readPrices,
  useSaveProduct,
  type ProductValues,
} from "./api/save-product";

const LIST = "/products";

export function ProductFormPage({ mode }: { mode: "create" | "edit" }) {
  const params = useParams();
  const id = mode === "edit" ? Number(params.id) : null;
  const product = useProductToEdit(id);
  const companyUnits = useCompanyUnits();
  if (product.isLoading || companyUnits.isLoading) return <LoadingPlaceholder rows={6} />;
  return (
    <ProductForm
      key={String(id)}
      mode={mode}
      product={product.data ?? null}
      companyUnits={companyUnits.units}
    />
  );
}

function BaseUnitField({ productId }: { productId: number }) {
  const entries = useCachedProductUnits(productId);
  const base = entries.data?.find((entry) => entry.is_base);
  return (
    <FormField
      id="product-base-unit"
      label="Unidad base"
      help="La unidad base no se puede cambiar después de crear el producto."
    >
      <Input id="product-base-unit" readOnly disabled value={base?.unit_name || "—"} />
    </FormField>
  );
}

function ProductForm({
  mode,
  product,
  companyUnits,
}: {
  mode: "create" | "edit";
  product: Product | null;
  companyUnits: Unit[];
}) {
  const navigate = useNavigate();
  const online = useOnline();
  const { status } = useSession();
  const save = useSaveProduct();
  const form = useSaveForm<ProductValues>({
    defaultValues: {
      name: product?.name ?? "",
      salePrice: decimalText(product?.sale_price),
      bulkPrice: decimalText(product?.bulk_price),
      purchasePrice: "",
      barcode: product?.barcode ?? "",
    },
  });
  const saving = form.formState.isSubmitting;
  const editing = product !== null;

  const submit = form.handleSubmit(async (values) => {
    if (status !== "authenticated") return;
    const read = readPrices(values);
    if ("field" in read) {
      refuseField(form, read.field, read.message);
      return;
    }
    const barcodeRefusal = barcodeProblem(values.barcode);
    if (barcodeRefusal) {
      refuseField(form, "barcode", barcodeRefusal);
      return;
    }
    try {
      announce(
        await save.mutateAsync({
          productId: product?.id ?? null,
          name: values.name,
          prices: read.prices,
          barcode: { typed: values.barcode, had: product?.barcode ?? null },
          online,
          companyUnits,
        }),
      );
      void navigate(LIST);
    } catch (error) {
      if (error instanceof NeedsConnection) refuseField(form, "name", error.message);
      else showSaveFailure(form, error, PRODUCT_FIELD_SOURCES);
    }
  });

  const priceField = (
    name: "salePrice" | "bulkPrice" | "purchasePrice",
    label: string,
    extra: { required?: boolean; placeholder?: string; help?: string } = {},
  ) => (
    <FormInput
      form={form}
      name={name}
      id={`product-${name}`}
      label={label}
      decimal
      disabled={saving}
      {...extra}
    />
  );

  return (
    <div className="space-y-6">
      <PageHeader title={mode === "edit" ? "Editar producto" : "Nuevo producto"} />
      <Card className="max-w-xl">
        <CardContent>
          <form className="space-y-5" onSubmit={(event) => void submit(event)} noValidate>
            <FormMessage message={formMessage(form)} />
            <FormInput
              form={form}
              name="name"
              id="product-name"
              label="Nombre *"
              required
              disabled={saving}
            />
            {priceField("salePrice", "Precio de venta (cup) *", { required: true })}
            {priceField("bulkPrice", "Precio por cantidad (cup)", {
              placeholder: "Opcional",
              help: "Precio de cada unidad al vender por cajas o paquetes. Vacío: se cobra siempre el precio de venta.",
            })}
            {priceField("purchasePrice", "Precio de compra (cup)")}
            <FormInput
              form={form}
              name="barcode"
              id="product-barcode"
              label="Código de barras"
              placeholder="Opcional"
              maxLength={BARCODE_MAX_LENGTH}
              help="Escanéalo o escríbelo: la venta rápida encuentra el producto por él."
              disabled={saving}
            />
            {editing ? (
              <BaseUnitField productId={product.id} />
            ) : (
              <p className="text-sm text-muted-foreground">
                El producto se crea en su unidad base. Una vez creado puedes añadirle otras unidades
                (caja, paquete…) desde su ficha.
              </p>
            )}
            <div className="flex gap-2">
              <SubmitButton pending={saving} pendingText="Guardando…">
                {editing ? "Guardar cambios" : "Crear producto"}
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
