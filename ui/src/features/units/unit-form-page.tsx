import { useEffect, useState, type FormEvent } from "react";
import { useNavigate, useParams } from "react-router";
import { toast } from "sonner";
import { Button } from "@/components/button";
import { Card, CardContent } from "@/components/card";
import { FieldError } from "@/components/field-error";
import { FormMessage } from "@/components/form-message";
import { DecimalInput } from "@/components/decimal-input";
import { Input } from "@/components/input";
import { Label } from "@/components/label";
import { LoadingPlaceholder } from "@/components/loading-placeholder";
import { PageHeader } from "@/components/page-header";
import { SubmitButton } from "@/components/submit-button";
import { useOnline } from "@/lib/connection";
import { invoke, type Unit } from "@/lib/core";
import { describeFailure, type FieldErrors } from "@/lib/form-errors";
import { useSession } from "@/lib/session";
import { parseFactor, saveUnit, unitFieldErrors } from "./save-unit";

const LIST = "/catalog/units";
const FACTOR_MESSAGE = "Indica un factor mayor que 0 (1 = unidad base).";

type Loaded = { state: "reading" } | { state: "done"; unit: Unit | null };

function useUnit(id: number | null): Loaded {
  const [loaded, setLoaded] = useState<Loaded>(
    id === null ? { state: "done", unit: null } : { state: "reading" },
  );
  useEffect(() => {
    if (id === null) return;
    let current = true;
    invoke("units.get", { id }).then(
      (unit) => current && setLoaded({ state: "done", unit }),
      () => current && setLoaded({ state: "done", unit: null }),
    );
    return () => {
      current = false;
    };
  }, [id]);
  return loaded;
}

export function UnitFormPage({ mode }: { mode: "create" | "edit" }) {
  const params = useParams();
  const id = mode === "edit" ? Number(params.id) : null;
  const loaded = useUnit(id);
  if (loaded.state === "reading") return <LoadingPlaceholder rows={4} />;
  return <UnitForm key={String(id)} mode={mode} unit={loaded.unit} />;
}

function UnitForm({ mode, unit }: { mode: "create" | "edit"; unit: Unit | null }) {
  const navigate = useNavigate();
  const online = useOnline();
  const { status } = useSession();
  const [name, setName] = useState(unit?.name ?? "");
  const [factorText, setFactorText] = useState(
    unit?.factor !== null && unit?.factor !== undefined ? String(unit.factor) : "1",
  );
  const [saving, setSaving] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [fieldErrors, setFieldErrors] = useState<FieldErrors>({});

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (status !== "authenticated") return;
    setMessage(null);
    setFieldErrors({});
    const factor = parseFactor(factorText);
    if (factor === null) {
      setFieldErrors({ factor: [FACTOR_MESSAGE] });
      return;
    }
    setSaving(true);
    try {
      const outcome = await saveUnit({ unitId: unit?.id ?? null, name, factor, online });
      if (outcome.queued) toast.info(outcome.text);
      else toast.success(outcome.text);
      void navigate(LIST);
    } catch (error) {
      const failure = describeFailure(error);
      if (failure.kind === "fields") setFieldErrors(unitFieldErrors(failure.fieldErrors));
      else if (failure.kind === "message") setMessage(failure.message);
      else setMessage("Ocurrió un error.");
    } finally {
      setSaving(false);
    }
  }

  return (
    <div className="space-y-6">
      <PageHeader title={mode === "edit" ? "Editar unidad" : "Nueva unidad"} />
      <Card className="max-w-xl">
        <CardContent>
          <form className="space-y-5" onSubmit={(event) => void submit(event)}>
            <FormMessage message={message} />
            <div className="space-y-2">
              <Label htmlFor="unit-name">Nombre *</Label>
              <Input
                id="unit-name"
                required
                disabled={saving}
                value={name}
                aria-invalid={fieldErrors.name?.length ? true : undefined}
                onChange={(event) => setName(event.target.value)}
              />
              <FieldError messages={fieldErrors.name} />
            </div>
            <div className="space-y-2">
              <Label htmlFor="unit-factor">Factor *</Label>
              <DecimalInput
                id="unit-factor"
                required
                disabled={saving}
                value={factorText}
                aria-invalid={fieldErrors.factor?.length ? true : undefined}
                onChange={(event) => setFactorText(event.target.value)}
              />
              <p className="text-xs text-muted-foreground">
                Unidades base que contiene: 1 = unidad base; una caja de 24 → 24.
              </p>
              <FieldError messages={fieldErrors.factor} />
            </div>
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
