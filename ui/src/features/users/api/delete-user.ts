import { useMutation, useQueryClient } from "@tanstack/react-query";
import { invoke } from "@/lib/transport";
import { LOCAL } from "@/lib/data";

export const NO_SESSION = "Sesión no válida.";
export const OFFLINE = "Sin conexión: eliminar requiere estar en línea.";

// Deleting needs the server. The core drops the local row with it, so every cached read is
// stale at once: the user leaves the list now, not after the next sync.
export function useDeleteUser() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (id: number) => invoke("users.delete", { id }),
    onSuccess: () => {
      // The list is read afresh rather than shown from memory first; the page still open is
      // left alone, as the screen leaves it at once.
      client.removeQueries({ queryKey: [LOCAL, "users.list"] });
      void client.invalidateQueries({ queryKey: [LOCAL], refetchType: "none" });
    },
  });
}
