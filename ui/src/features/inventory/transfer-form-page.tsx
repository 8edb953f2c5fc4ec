import { useNavigate } from "react-router";
import { toast } from "sonner";
import { BackLink } from "@/components/back-link";
import { Button } from "@/components/button";
import { Card, CardContent } from "@/components/card";
import { ConnectionRequired } from "@/components/connection-required";
import { FormInput } from "@/components/form-input";
import { FormMessage } from "@/components/form-message";
import { PageHeader } from "@/components/page-header";
import { SubmitButton } from "@/components/submit-button";
import { useOnline } from "@/lib/connection";
import type { PickerOption } from "@/lib/contract";
import { FORM_MESSAGE, formMessage, refuseField, useSaveForm } from "@/lib/form";
import { UNEXPECTED_FAILURE } from "@/lib/failure";
import { hasPermission } from "@/lib/permissions";
import { useSession } from "@/lib/session";
import { useCreateTransfer } from "./api/transfers";
import {
  useActiveWarehouseOption,
  useProductSearch,
  useWarehouseSearch,
  warehouseLabel,
} from "./pickers";
import { OptionField } from "./option-field";
import { checkTransfer, transferFailure, type TransferChoice } from "./transfers";

const LIST = "/inventory/warehouse-transfers";

export function TransferFormPage() {
  const online = useOnline();
  const { user } = useSession();
  if (!online) return <ConnectionRequired />;
  if (!user || !hasPermission(user.permissions, "inventory.warehouse_transfer")) {
    return <p className="text-sm text-muted-foreground">Sin acceso para crear traslados.</p>;
  }
  return <TransferForm />;
}

function TransferForm() {
  const navigate = useNavigate();
  const { status } = useSession();
  const activeOption = useActiveWarehouseOption();
  const searchProducts = useProductSearch();
  const searchWarehouses = useWarehouseSearch();
  const transfer = useCreateTransfer();
  const form = useSaveForm<TransferChoice>({
    defaultValues: { from: activeOption, to: null, product: null, quantity: "" },
  });
  const busy = transfer.isPending;

  const submit = form.handleSubmit(async (values) => {
    if (status !== "authenticated") return;
    form.clearErrors();
    const checked = checkTransfer(values);
    if ("field" in checked) return refuseField(form, checked.field, checked.message);
    try {
      const outcome = await transfer.create(checked);
      if (outcome.queued) toast.info("Traslado encolado. Se realizará al reconectar.");
      else toast.success("Traslado realizado.");
      void navigate(LIST);
    } catch (error) {
      form.setError(FORM_MESSAGE, {
        type: "server",
        message: transferFailure(error, UNEXPECTED_FAILURE),
      });
    }
  });

  const picker = (
    name: "from" | "to" | "product",
    label: string,
    placeholder: string,
    search: (text: string) => Promise<PickerOption[]>,
  ) => (
    <OptionField
      form={form}
      name={name}
      id={`transfer-${name}`}
      label={label}
      placeholder={placeholder}
      search={search}
      valueLabel={name === "from" ? (value) => warehouseLabel(value, activeOption) : undefined}
    />
  );

  return (
    <div className="space-y-5">
      <BackLink to={LIST}>Traslados</BackLink>
      <PageHeader
        title="Nuevo traslado"
        description="Envía stock entre almacenes. Al crearlo queda en tránsito hasta su recepción."
      />
      <Card className="max-w-2xl">
        <CardContent>
          <form className="space-y-5" noValidate onSubmit={(event) => void submit(event)}>
            <FormMessage message={formMessage(form)} />
            <div className="grid gap-4 sm:grid-cols-2">
              {picker("from", "Almacén origen", "Selecciona el origen", searchWarehouses)}
              {picker("to", "Almacén destino", "Selecciona el destino", searchWarehouses)}
            </div>
            <div className="grid gap-4 sm:grid-cols-2">
              {picker("product", "Producto", "Selecciona el producto", searchProducts)}
              <FormInput
                form={form}
                name="quantity"
                id="transfer-quantity"
                label="Cantidad *"
                decimal
                disabled={busy}
              />
            </div>
            <div className="flex gap-2">
              <SubmitButton pending={busy} pendingText="Creando…">
                Trasladar
              </SubmitButton>
              <Button variant="outline" disabled={busy} onClick={() => void navigate(LIST)}>
                Cancelar
              </Button>
            </div>
          </form>
        </CardContent>
      </Card>
    </div>
  );
}
