import { WifiOff } from "lucide-react";

// What a screen that reads only from the server shows, alone, while offline.
export function ConnectionRequired() {
  return (
    <div
      role="status"
      className="mx-auto flex max-w-md flex-col items-center gap-3 rounded-lg border px-6 py-12 text-center"
    >
      <WifiOff className="size-8 text-muted-foreground" />
      <p className="font-medium">Este módulo requiere conexión a Internet.</p>
      <p className="text-sm text-muted-foreground">
        Conéctate para acceder a facturas, cobros, pagos e informes.
      </p>
    </div>
  );
}
