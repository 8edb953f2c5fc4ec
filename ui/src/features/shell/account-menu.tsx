import { LogOut } from "lucide-react";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "@/components/dropdown-menu";
import { Tooltip } from "@/components/tooltip";
import { useSession } from "@/lib/session";
import { COMPANY_LABEL } from "./company";
import { initials } from "./initials";

export function AccountMenu() {
  const { user, logout } = useSession();
  const name = user?.name ?? "";
  return (
    <DropdownMenu>
      <Tooltip content="Cuenta">
        <DropdownMenuTrigger asChild>
          <button
            type="button"
            aria-label="Cuenta"
            className="flex size-9 items-center justify-center rounded-full outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
          >
            <span className="flex size-8 items-center justify-center rounded-full bg-primary text-xs font-semibold text-primary-foreground">
              {initials(name)}
            </span>
          </button>
        </DropdownMenuTrigger>
      </Tooltip>
      <DropdownMenuContent align="end" className="w-60">
        <DropdownMenuLabel className="space-y-0.5">
          <div className="truncate">{name}</div>
          <div className="truncate text-xs font-normal text-muted-foreground">{user?.email}</div>
          <div className="truncate text-xs font-normal text-muted-foreground">{COMPANY_LABEL}</div>
        </DropdownMenuLabel>
        <DropdownMenuSeparator />
        <DropdownMenuItem onSelect={() => void logout().catch(() => undefined)}>
          <LogOut />
          Cerrar sesión
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
