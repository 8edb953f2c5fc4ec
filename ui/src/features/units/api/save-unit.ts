import { useMutation } from "@tanstack/react-query";
import { parseDecimal } from "@/lib/decimal";
import type { SaveOutcome } from "@/lib/form";
import { writeOrQueue } from "@/lib/outbox-mutation";

// The factor as typed, or null when it is not a number above 0.
export function parseFactor(text: string): number | null {
  const factor = parseDecimal(text);
  return factor !== null && factor > 0 ? factor : null;
}

// Where the server's field messages show: the server names the name `nombre`, or `name` in
// some answers.
export const UNIT_FIELD_SOURCES = { name: ["name", "nombre"], factor: ["factor"] };

export interface UnitSave {
  unitId: number | null;
  name: string;
  factor: number;
  online: boolean;
}

// A unit that is not in the local cache is created, even from the edit route.
export async function saveUnit({ unitId, name, factor, online }: UnitSave): Promise<SaveOutcome> {
  const payload = { nombre: name, factor };
  const editing = unitId !== null;
  const operation = editing
    ? { type: "unit.update", ids: { id: unitId }, payload }
    : { type: "unit.create", payload };
  const { queued } = await writeOrQueue(operation, online);
  if (!queued) return { queued, text: editing ? "Unidad actualizada." : "Unidad creada." };
  return {
    queued,
    text: editing
      ? "Cambio guardado. Se sincronizará al reconectar."
      : "Unidad encolada. Se creará al reconectar.",
  };
}

export function useSaveUnit() {
  return useMutation({ mutationFn: saveUnit });
}
