import { invoke } from "@/lib/core";
import { parseDecimal } from "@/lib/decimal";
import type { FieldErrors } from "@/lib/form-errors";

// The factor as typed, or null when it is not a finite number above 0.
export function parseFactor(text: string): number | null {
  const factor = parseDecimal(text);
  return factor !== null && factor > 0 ? factor : null;
}

// The server names the field `nombre`, or `name` in some answers; the form has one name field.
export function unitFieldErrors(errors: FieldErrors): FieldErrors {
  const name = errors.name?.length ? errors.name : errors.nombre;
  return { name: name ?? [], factor: errors.factor ?? [] };
}

export interface SaveOutcome {
  queued: boolean;
  text: string;
}

// Online the server answers at once; offline the change waits in the outbox. A unit that is not
// in the local cache is created, even from the edit route.
export async function saveUnit({
  unitId,
  name,
  factor,
  online,
}: {
  unitId: number | null;
  name: string;
  factor: number;
  online: boolean;
}): Promise<SaveOutcome> {
  const payload = { nombre: name, factor };
  const editing = unitId !== null;
  const operation = editing
    ? { type: "unit.update", ids: { id: unitId }, payload }
    : { type: "unit.create", payload };
  if (online) {
    await invoke("ops.send", operation);
    return { queued: false, text: editing ? "Unidad actualizada." : "Unidad creada." };
  }
  await invoke("ops.queue", operation);
  return {
    queued: true,
    text: editing
      ? "Cambio guardado. Se sincronizará al reconectar."
      : "Unidad encolada. Se creará al reconectar.",
  };
}
