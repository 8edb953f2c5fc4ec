import { ChevronsUpDown, Moon, Sun, Warehouse as WarehouseIcon } from "lucide-react";
import type { ComponentProps } from "react";
import { Button } from "@/components/button";
import { activeWarehouseName, useActiveWarehouse } from "@/lib/active-warehouse";
import { useSession } from "@/lib/session";
import { useTheme } from "@/lib/theme";
import { cn } from "@/lib/utils";
import { initials } from "./initials";

// The buttons that open the header's menus, drawn alone in the first frame and as the menus'
// triggers afterwards: whatever a menu adds to its trigger reaches the button through `props`.
type FaceProps = ComponentProps<"button">;

export function ThemeFace(props: FaceProps) {
  const { palette } = useTheme();
  return (
    <Button variant="ghost" size="icon" aria-label="Cambiar tema" {...props}>
      {palette === "dark" ? <Moon /> : <Sun />}
    </Button>
  );
}

export function AccountFace(props: FaceProps) {
  const { user } = useSession();
  return (
    <button
      type="button"
      aria-label="Cuenta"
      className="flex size-9 items-center justify-center rounded-full outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
      {...props}
    >
      <span className="flex size-8 items-center justify-center rounded-full bg-primary text-xs font-semibold text-primary-foreground">
        {initials(user?.name ?? "")}
      </span>
    </button>
  );
}

const SWITCHER_CLASS =
  "flex h-10 items-center gap-2 rounded-md px-2 text-left outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50";

// A seller bound to one warehouse sees it named, with nothing to choose.
export function useBoundToWarehouse(): boolean {
  const { user } = useSession();
  return user?.warehouse_id !== null && user?.warehouse_id !== undefined;
}

export function WarehouseFace({ className, ...props }: FaceProps) {
  const activeWarehouse = useActiveWarehouse();
  const bound = useBoundToWarehouse();
  const name = activeWarehouseName(activeWarehouse) ?? "Sin almacén";
  return (
    <button
      type="button"
      aria-label="Cambiar de almacén"
      disabled={bound}
      className={cn(SWITCHER_CLASS, !bound && "hover:bg-accent", className)}
      {...props}
    >
      <WarehouseIcon className="size-4 shrink-0 text-primary" />
      <span className="flex min-w-0 flex-col items-start leading-tight">
        <span className="text-[10px] font-semibold tracking-wider text-muted-foreground uppercase">
          Almacén
        </span>
        <span className="max-w-[12rem] truncate text-sm font-medium">{name}</span>
      </span>
      {bound ? null : <ChevronsUpDown className="size-3.5 shrink-0 text-muted-foreground" />}
    </button>
  );
}
