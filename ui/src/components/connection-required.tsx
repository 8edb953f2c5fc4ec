import { WifiOff } from "lucide-react";

// What a screen that only reads from the server shows, alone, while there is no connection.
export function ConnectionRequired() {
  return (
    <div
      role="status"
      className="mx-auto flex max-w-lg flex-col items-center gap-3 rounded-xl border px-6 py-12 text-center"
    >
      <div className="flex size-12 items-center justify-center rounded-full bg-muted">
        <WifiOff className="size-6 text-muted-foreground" />
      </div>
      <p className="font-medium">Este módulo requiere conexión a Internet.</p>
      <p className="text-sm text-muted-foreground">
        Conéctate para acceder a facturas, cobros, pagos e informes.
      </p>
    </div>
  );
}
