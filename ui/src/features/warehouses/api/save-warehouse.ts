import { useMutation } from "@tanstack/react-query";
import { invoke } from "@/lib/transport";
import type { SaveOutcome } from "@/lib/form";
import { writeOrQueue } from "@/lib/outbox-mutation";

export const WAREHOUSE_FIELD_SOURCES = { name: ["name", "nombre"] };

export interface WarehouseSave {
  warehouseId: number | null;
  name: string;
  active: boolean;
  online: boolean;
}

// A warehouse created online also makes sure the company has a base unit, so that its first
// product can follow; that step failing does not undo the warehouse.
export async function saveWarehouse({
  warehouseId,
  name,
  active,
  online,
}: WarehouseSave): Promise<SaveOutcome> {
  const payload = { nombre: name, activo: active };
  if (warehouseId !== null) {
    const { queued } = await writeOrQueue(
      { type: "warehouse.update", ids: { id: warehouseId }, payload },
      online,
    );
    return {
      queued,
      text: queued ? "Cambio guardado. Se sincronizará al reconectar." : "Almacén actualizado.",
    };
  }
  const { queued } = await writeOrQueue({ type: "warehouse.create", payload }, online);
  if (queued) return { queued, text: "Almacén encolado. Se creará al reconectar." };
  await invoke("units.ensureBase", {}).catch(() => undefined);
  return { queued, text: "Almacén creado." };
}

export function useSaveWarehouse() {
  return useMutation({ mutationFn: saveWarehouse });
}
