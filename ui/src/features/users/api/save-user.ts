import { useMutation } from "@tanstack/react-query";
import type { SaveOutcome } from "@/lib/form";
import { writeOrQueue } from "@/lib/outbox-mutation";
import { roleToServer, type RoleChoice } from "../user-display";

export const USER_FIELD_SOURCES = {
  name: ["name"],
  email: ["email"],
  password: ["password"],
  role: ["role", "rol"],
  warehouseId: ["warehouse_id"],
};

export interface UserValues {
  name: string;
  email: string;
  password: string;
  role: RoleChoice;
  warehouseId: string;
}

// An administrator carries no warehouse, even one chosen before the role was switched; an
// empty password leaves the stored one as it is.
export function userBody(values: UserValues): Record<string, unknown> {
  const body: Record<string, unknown> = {
    name: values.name,
    email: values.email,
    rol: roleToServer(values.role),
    warehouse_id:
      values.role === "ventas" && values.warehouseId !== "" ? Number(values.warehouseId) : null,
  };
  if (values.password !== "") body.password = values.password;
  return body;
}

export async function saveUser({
  userId,
  values,
  online,
}: {
  userId: number | null;
  values: UserValues;
  online: boolean;
}): Promise<SaveOutcome> {
  const payload = userBody(values);
  if (userId !== null) {
    const { queued } = await writeOrQueue(
      { type: "user.update", ids: { id: userId }, payload },
      online,
    );
    return {
      queued,
      text: queued ? "Cambio guardado. Se sincronizará al reconectar." : "Usuario actualizado.",
    };
  }
  const { queued } = await writeOrQueue({ type: "user.create", payload }, online);
  return {
    queued,
    text: queued ? "Usuario encolado. Se creará al reconectar." : "Usuario creado.",
  };
}

export function useSaveUser() {
  return useMutation({ mutationFn: saveUser });
}
