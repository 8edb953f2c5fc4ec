import { WifiOff } from "lucide-react";
import { useOnline } from "@/lib/connection";

export function OfflineBanner() {
  const online = useOnline();
  if (online) return null;
  return (
    <div
      role="status"
      aria-live="polite"
      className="flex items-center gap-2 border-b border-warning/40 bg-warning-background px-4 py-2 text-sm text-warning-foreground"
    >
      <WifiOff className="size-4 shrink-0" />
      Sin conexión — los cambios se guardarán localmente y se sincronizarán al reconectar.
    </div>
  );
}
