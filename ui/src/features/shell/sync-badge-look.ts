import type { SyncState } from "@/lib/core";

export type SyncBadgeKind = "syncing" | "error" | "pending" | "synced";

export function syncBadgeLook({ status, pending }: Pick<SyncState, "status" | "pending">): {
  kind: SyncBadgeKind;
  text: string;
} {
  if (status === "syncing") return { kind: "syncing", text: "Sincronizando…" };
  if (status === "error") return { kind: "error", text: "Error al sincronizar" };
  if (pending > 0) {
    return { kind: "pending", text: `${pending} pendiente${pending === 1 ? "" : "s"}` };
  }
  return { kind: "synced", text: "Sincronizado" };
}
