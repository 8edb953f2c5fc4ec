import { Check, ChevronsUpDown, Warehouse as WarehouseIcon } from "lucide-react";
import type { ReactNode } from "react";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "@/components/dropdown-menu";
import { activeWarehouseName, useActiveWarehouse } from "@/lib/active-warehouse";
import { useSession } from "@/lib/session";
import { cn } from "@/lib/utils";

function SwitcherFace({ name, chevron }: { name: string; chevron: boolean }): ReactNode {
  return (
    <>
      <WarehouseIcon className="size-4 shrink-0 text-primary" />
      <span className="flex min-w-0 flex-col items-start leading-tight">
        <span className="text-[10px] font-semibold tracking-wider text-muted-foreground uppercase">
          Almacén
        </span>
        <span className="max-w-[12rem] truncate text-sm font-medium">{name}</span>
      </span>
      {chevron ? <ChevronsUpDown className="size-3.5 shrink-0 text-muted-foreground" /> : null}
    </>
  );
}

const FACE_CLASS =
  "flex h-10 items-center gap-2 rounded-md px-2 text-left outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50";

export function WarehouseSwitcher() {
  const { user } = useSession();
  const activeWarehouse = useActiveWarehouse();
  const name = activeWarehouseName(activeWarehouse) ?? "Sin almacén";
  const bound = user?.warehouse_id !== null && user?.warehouse_id !== undefined;

  if (bound) {
    return (
      <button type="button" aria-label="Cambiar de almacén" disabled className={FACE_CLASS}>
        <SwitcherFace name={name} chevron={false} />
      </button>
    );
  }
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <button
          type="button"
          aria-label="Cambiar de almacén"
          className={cn(FACE_CLASS, "hover:bg-accent")}
        >
          <SwitcherFace name={name} chevron />
        </button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="start" className="w-64">
        <DropdownMenuLabel className="text-xs text-muted-foreground">
          Cambiar de almacén
        </DropdownMenuLabel>
        <DropdownMenuSeparator />
        {activeWarehouse.warehouses.map((warehouse) => {
          const active = warehouse.id === activeWarehouse.id;
          return (
            <DropdownMenuItem
              key={warehouse.id}
              onSelect={() => void activeWarehouse.set(warehouse.id).catch(() => undefined)}
            >
              <WarehouseIcon className={cn(active ? "text-primary" : "text-muted-foreground")} />
              <span className="flex min-w-0 flex-1 flex-col">
                <span className="truncate">{warehouse.name}</span>
                <span className="text-xs text-muted-foreground">{warehouse.code}</span>
              </span>
              {active ? <Check className="text-primary" /> : null}
            </DropdownMenuItem>
          );
        })}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
