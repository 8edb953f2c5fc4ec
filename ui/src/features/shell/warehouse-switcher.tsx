import { Check, Warehouse as WarehouseIcon } from "lucide-react";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "@/components/dropdown-menu";
import { useActiveWarehouse } from "@/lib/active-warehouse";
import { cn } from "@/lib/utils";
import type { MenuProps } from "./deferred-menu";
import { useBoundToWarehouse, WarehouseFace } from "./menu-faces";

export function WarehouseSwitcher({ defaultOpen }: MenuProps) {
  const activeWarehouse = useActiveWarehouse();
  const bound = useBoundToWarehouse();
  if (bound) return <WarehouseFace />;
  return (
    <DropdownMenu defaultOpen={defaultOpen}>
      <DropdownMenuTrigger asChild>
        <WarehouseFace />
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
