import { TriangleAlert } from "lucide-react";
import { useNavigate, useRouteError } from "react-router";
import { Button } from "@/components/button";
import { ANY_SOURCE, failureText } from "@/lib/failure";

export const SCREEN_FAULT = { fallback: "Ha ocurrido un error inesperado.", shows: ANY_SOURCE };

// Replaces the whole window when a screen fails while being built.
export function ErrorScreen() {
  const error = useRouteError();
  const navigate = useNavigate();
  return (
    <div className="flex h-full flex-col items-center justify-center gap-4 p-6 text-center">
      <div className="flex size-14 items-center justify-center rounded-full bg-destructive/10">
        <TriangleAlert className="size-7 text-destructive" />
      </div>
      <h1 className="text-2xl font-semibold">Algo salió mal</h1>
      <p className="max-w-lg text-sm text-muted-foreground">{failureText(error, SCREEN_FAULT)}</p>
      <div className="flex gap-2">
        <Button variant="outline" onClick={() => void navigate("/")}>
          Ir al inicio
        </Button>
        <Button onClick={() => window.location.reload()}>Recargar</Button>
      </div>
    </div>
  );
}
