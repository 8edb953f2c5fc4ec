import { AlertCircle, CheckCircle2, Clock, Loader2, type LucideIcon } from "lucide-react";
import { Tooltip } from "@/components/tooltip";
import { useSync } from "@/lib/sync";
import { cn } from "@/lib/utils";
import { syncBadgeLook, syncProgressText, type SyncBadgeKind } from "@/lib/sync-badge-look";

const ICONS: Record<SyncBadgeKind, { icon: LucideIcon; className: string }> = {
  syncing: { icon: Loader2, className: "animate-spin text-muted-foreground" },
  error: { icon: AlertCircle, className: "text-destructive" },
  failed: { icon: AlertCircle, className: "text-destructive" },
  pending: { icon: Clock, className: "text-warning" },
  synced: { icon: CheckCircle2, className: "text-success" },
};

export function SyncBadge() {
  const sync = useSync();
  const { kind, text } = syncBadgeLook(sync);
  const { icon: Icon, className } = ICONS[kind];
  const progress = syncProgressText(sync.progress);
  return (
    <Tooltip content={progress ?? `${text} — haz clic para sincronizar ahora`}>
      <button
        type="button"
        aria-label="Estado de sincronización"
        disabled={sync.status === "syncing"}
        onClick={() => void sync.syncNow()}
        className="inline-flex h-7 items-center gap-1.5 rounded-full border bg-background px-2.5 text-xs font-medium shadow-xs transition-colors hover:bg-accent disabled:cursor-default"
      >
        <Icon className={cn("size-3.5", className)} />
        <span className="hidden sm:inline">{text}</span>
      </button>
    </Tooltip>
  );
}
