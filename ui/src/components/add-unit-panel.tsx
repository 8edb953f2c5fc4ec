import { useState } from "react";
import { Button } from "@/components/button";
import { DecimalInput } from "@/components/decimal-input";
import { Input } from "@/components/input";
import { Label } from "@/components/label";
import { NativeSelect } from "@/components/native-select";
import { useOnline } from "@/lib/connection";
import { writeOrQueue } from "@/lib/outbox-mutation";
import { ANY_SOURCE, failureText } from "@/lib/failure";
import type { UnitPickerEntry } from "@/lib/contract";
import { useServerRead } from "@/lib/data";
import { useAddProductUnit } from "@/lib/product-unit-changes";
import { parseDecimal } from "@/lib/decimal";
import { FACTOR_LIMITS, limitsProblem } from "@/lib/number-limits";
import { unitLabel } from "@/lib/unit-label";

const NEW_UNIT = "__new__";

// The id of the unit a create answered with.
function createdUnitId(answer: unknown): number {
  const data = (answer as { data?: { id?: unknown } } | null)?.data;
  const id = Number(data?.id);
  if (!Number.isInteger(id)) throw new Error("");
  return id;
}

// Gives a product one of the company's units it lacks, or a brand-new unit, on the spot. A new
// unit is never queued, since the product needs its id at once: offline the panel says so.
export function AddUnitPanel({
  productId,
  entries,
  onAdded,
  onCancel,
}: {
  productId: number;
  entries: UnitPickerEntry[];
  onAdded: (unitId: number) => void;
  onCancel: () => void;
}) {
  const companyUnits = useServerRead("units.fetch", {}, { evenOffline: true });
  const addUnit = useAddProductUnit();
  const online = useOnline();
  const [choice, setChoice] = useState("");
  const [name, setName] = useState("");
  const [factorText, setFactorText] = useState("");
  const [message, setMessage] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const owned = new Set(entries.map((entry) => entry.unit_id));
  const kept = (companyUnits.data?.rows ?? []).filter((unit) => !owned.has(unit.id));
  const factor = parseDecimal(factorText);
  const factorProblem = factorText.trim() === "" ? null : limitsProblem(factorText, FACTOR_LIMITS);
  const canCreate =
    name.trim() !== "" && factor !== null && factor > 0 && factorProblem === null && !busy;

  async function run(step: () => Promise<number>, fallback: string) {
    setMessage(null);
    setBusy(true);
    try {
      onAdded(await step());
    } catch (error) {
      setMessage(failureText(error, { fallback, shows: ANY_SOURCE }));
    } finally {
      setBusy(false);
    }
  }

  function choose(value: string) {
    setChoice(value);
    if (value === "" || value === NEW_UNIT) return;
    const unitId = Number(value);
    void run(async () => {
      await addUnit.mutateAsync({ productId, unitId });
      return unitId;
    }, "No se pudo añadir la unidad.");
  }

  function createAndAdd() {
    void run(async () => {
      const written = await writeOrQueue(
        {
          type: "unit.create_for_product",
          payload: { nombre: name.trim(), factor: factor as number },
        },
        online,
      );
      const unitId = createdUnitId(written.result);
      await addUnit.mutateAsync({ productId, unitId });
      return unitId;
    }, "No se pudo crear la unidad.");
  }

  return (
    <div className="space-y-3 rounded-lg border p-3">
      {companyUnits.isError ? (
        <p className="text-sm text-destructive">
          No se pudieron cargar las unidades. ¿Tienes conexión?
        </p>
      ) : null}
      <NativeSelect
        aria-label="Elige una unidad"
        value={choice}
        disabled={busy}
        onChange={(event) => choose(event.target.value)}
      >
        <option value="" disabled>
          Elige una unidad
        </option>
        {kept.map((unit) => (
          <option key={unit.id} value={String(unit.id)}>
            {unitLabel(unit.name, unit.factor ?? 1)}
          </option>
        ))}
        <option value={NEW_UNIT}>Crear una unidad nueva…</option>
      </NativeSelect>
      {choice === NEW_UNIT ? (
        <div className="grid gap-3 sm:grid-cols-2">
          <div className="space-y-1.5">
            <Label htmlFor="new-unit-name">Nombre</Label>
            <Input
              id="new-unit-name"
              placeholder="caja"
              value={name}
              onChange={(event) => setName(event.target.value)}
            />
          </div>
          <div className="space-y-1.5">
            <Label htmlFor="new-unit-factor">Factor</Label>
            <DecimalInput
              id="new-unit-factor"
              placeholder="12"
              value={factorText}
              aria-invalid={factorProblem ? true : undefined}
              onChange={(event) => setFactorText(event.target.value)}
            />
            {factorProblem ? (
              <p className="text-sm text-destructive">{factorProblem}</p>
            ) : (
              <p className="text-xs text-muted-foreground">
                Cuántas unidades base tiene (una caja de 12 → 12).
              </p>
            )}
          </div>
        </div>
      ) : null}
      {message ? <p className="text-sm text-destructive">{message}</p> : null}
      <div className="flex gap-2">
        {choice === NEW_UNIT ? (
          <Button size="sm" disabled={!canCreate} onClick={createAndAdd}>
            {busy ? "Añadiendo…" : "Crear y añadir"}
          </Button>
        ) : null}
        <Button size="sm" variant="outline" disabled={busy} onClick={onCancel}>
          Cancelar
        </Button>
      </div>
    </div>
  );
}
