import { ArrowRight, Warehouse as WarehouseIcon } from "lucide-react";
import { useState } from "react";
import type { Warehouse } from "@/lib/contract";
import { cn } from "@/lib/utils";

// Every card stays disabled until the choice, stock pull included, has completed.
export function WarehouseChooser({
  warehouses,
  onChoose,
}: {
  warehouses: Warehouse[];
  onChoose: (id: number) => Promise<void>;
}) {
  const [choosing, setChoosing] = useState(false);

  async function choose(id: number) {
    setChoosing(true);
    try {
      await onChoose(id);
    } catch {
      // The switch failed and the active warehouse stayed as it was; the cards come back.
    } finally {
      setChoosing(false);
    }
  }

  return (
    <section className="space-y-4">
      <div className="space-y-1">
        <h2 className="text-lg font-semibold">Elige un almacén</h2>
        <p className="text-sm text-muted-foreground">
          Selecciona el almacén con el que quieres trabajar. Podrás cambiarlo en cualquier momento
          desde la barra superior.
        </p>
      </div>
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-3">
        {warehouses.map((warehouse) => (
          <button
            key={warehouse.id}
            type="button"
            aria-label={`Entrar al almacén ${warehouse.name}`}
            disabled={choosing}
            onClick={() => void choose(warehouse.id)}
            className="group flex items-center gap-3 rounded-xl border bg-card p-4 text-left shadow-xs transition-colors hover:border-primary/40 hover:bg-accent/40 disabled:opacity-60"
          >
            <div className="flex size-10 shrink-0 items-center justify-center rounded-lg bg-primary/10 text-primary">
              <WarehouseIcon className="size-5" />
            </div>
            <div className="min-w-0 flex-1">
              <div className="truncate font-medium">{warehouse.name}</div>
              <div className="text-xs text-muted-foreground">{warehouse.code}</div>
              <div
                className={cn(
                  "text-xs font-medium",
                  warehouse.is_operational ? "text-success" : "text-warning",
                )}
              >
                {warehouse.is_operational ? "Operativo" : "En configuración"}
              </div>
            </div>
            <ArrowRight className="size-4 text-muted-foreground transition-transform group-hover:translate-x-0.5" />
          </button>
        ))}
      </div>
    </section>
  );
}
