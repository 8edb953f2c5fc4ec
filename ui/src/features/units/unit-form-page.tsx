import { useNavigate, useParams } from "react-router";
import { Button } from "@/components/button";
import { Card, CardContent } from "@/components/card";
import { FormInput } from "@/components/form-input";
import { FormMessage } from "@/components/form-message";
import { LoadingPlaceholder } from "@/components/loading-placeholder";
import { PageHeader } from "@/components/page-header";
import { SubmitButton } from "@/components/submit-button";
import { useOnline } from "@/lib/connection";
import type { Unit } from "@/lib/contract";
import { announce, formMessage, showSaveFailure, useSaveForm } from "@/lib/form";
import { decimalText } from "@/lib/decimal";
import { useSession } from "@/lib/session";
import { useUnit } from "./api/get-unit";
import { FACTOR_LIMITS, limitsProblem } from "@/lib/number-limits";
import { parseFactor, UNIT_FIELD_SOURCES, useSaveUnit } from "./api/save-unit";

const LIST = "/catalog/units";
const FACTOR_MESSAGE = "Indica un factor mayor que 0 (1 = unidad base).";

interface Values {
  name: string;
  factor: string;
}

export function UnitFormPage({ mode }: { mode: "create" | "edit" }) {
  const params = useParams();
  const id = mode === "edit" ? Number(params.id) : null;
  const unit = useUnit(id);
  if (unit.isLoading) return <LoadingPlaceholder rows={4} />;
  return <UnitForm key={String(id)} mode={mode} unit={unit.data ?? null} />;
}

function UnitForm({ mode, unit }: { mode: "create" | "edit"; unit: Unit | null }) {
  const navigate = useNavigate();
  const online = useOnline();
  const { status } = useSession();
  const save = useSaveUnit();
  const form = useSaveForm<Values>({
    defaultValues: { name: unit?.name ?? "", factor: decimalText(unit?.factor) || "1" },
  });
  const saving = form.formState.isSubmitting;

  const submit = form.handleSubmit(async (values) => {
    if (status !== "authenticated") return;
    try {
      const factor = parseFactor(values.factor) as number;
      announce(
        await save.mutateAsync({ unitId: unit?.id ?? null, name: values.name, factor, online }),
      );
      void navigate(LIST);
    } catch (error) {
      showSaveFailure(form, error, UNIT_FIELD_SOURCES);
    }
  });

  return (
    <div className="space-y-6">
      <PageHeader title={mode === "edit" ? "Editar unidad" : "Nueva unidad"} />
      <Card className="max-w-xl">
        <CardContent>
          <form className="space-y-5" onSubmit={(event) => void submit(event)} noValidate>
            <FormMessage message={formMessage(form)} />
            <FormInput
              form={form}
              name="name"
              id="unit-name"
              label="Nombre *"
              required
              disabled={saving}
            />
            <FormInput
              form={form}
              name="factor"
              id="unit-factor"
              label="Factor *"
              help="Unidades base que contiene: 1 = unidad base; una caja de 24 → 24."
              decimal
              required
              disabled={saving}
              rules={{
                validate: (text) =>
                  parseFactor(text) === null
                    ? FACTOR_MESSAGE
                    : (limitsProblem(text, FACTOR_LIMITS) ?? true),
              }}
            />
            <div className="flex gap-2">
              <SubmitButton pending={saving} pendingText="Guardando…">
                {mode === "edit" ? "Guardar cambios" : "Crear unidad"}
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
