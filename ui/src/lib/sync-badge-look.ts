import type { SyncProgress, SyncState } from "@/lib/contract";
import { formatQuantity } from "@/lib/format";

export type SyncBadgeKind = "syncing" | "error" | "failed" | "pending" | "synced";

// Failed operations come before waiting ones: they need the user, the queue only a connection.
// "Sincronizado" only when nothing waits and nothing failed.
export function syncBadgeLook({
  status,
  pending,
  failed = 0,
}: Pick<SyncState, "status" | "pending" | "failed">): {
  kind: SyncBadgeKind;
  text: string;
} {
  if (status === "syncing") return { kind: "syncing", text: "Sincronizando…" };
  if (status === "error") return { kind: "error", text: "Error al sincronizar" };
  if (failed > 0) return { kind: "failed", text: `${failed} con error` };
  if (pending > 0) {
    return { kind: "pending", text: `${pending} pendiente${pending === 1 ? "" : "s"}` };
  }
  return { kind: "synced", text: "Sincronizado" };
}

const MODULE_LABELS: Record<string, string> = {
  units: "Unidades",
  warehouses: "Almacenes",
  users: "Usuarios",
  products: "Productos",
  stock_items: "Existencias",
};

// "Productos: 40.000 de 100.000" while a hydrator pulls pages; just the module before its first.
export function syncProgressText(progress: SyncProgress | null | undefined): string | null {
  if (!progress) return null;
  const label = MODULE_LABELS[progress.module] ?? progress.module;
  if (progress.total <= 0) return `${label}…`;
  return `${label}: ${formatQuantity(progress.done)} de ${formatQuantity(progress.total)}`;
}
