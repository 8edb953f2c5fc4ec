import { FileQuestion } from "lucide-react";
import { useNavigate } from "react-router";
import { Button } from "@/components/button";

export function NotFoundPage() {
  const navigate = useNavigate();
  return (
    <div className="flex flex-col items-center justify-center gap-4 py-20 text-center">
      <div className="flex size-14 items-center justify-center rounded-full bg-muted">
        <FileQuestion className="size-7 text-muted-foreground" />
      </div>
      <h1 className="text-2xl font-semibold">Página no encontrada</h1>
      <p className="text-sm text-muted-foreground">
        La ruta a la que intentas acceder no existe o fue movida.
      </p>
      <Button onClick={() => void navigate("/")}>Ir al inicio</Button>
    </div>
  );
}
