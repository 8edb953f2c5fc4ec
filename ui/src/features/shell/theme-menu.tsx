import { Monitor, Moon, Sun } from "lucide-react";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
} from "@/components/dropdown-menu";
import { Tooltip } from "@/components/tooltip";
import { useTheme } from "@/lib/theme";
import type { MenuProps } from "./deferred-menu";
import { ThemeFace } from "./menu-faces";

export function ThemeMenu({ defaultOpen }: MenuProps) {
  const { setTheme } = useTheme();
  return (
    <DropdownMenu defaultOpen={defaultOpen}>
      <Tooltip content="Cambiar tema">
        <DropdownMenuTrigger asChild>
          <ThemeFace />
        </DropdownMenuTrigger>
      </Tooltip>
      <DropdownMenuContent align="end">
        <DropdownMenuItem onSelect={() => setTheme("light")}>
          <Sun />
          Claro
        </DropdownMenuItem>
        <DropdownMenuItem onSelect={() => setTheme("dark")}>
          <Moon />
          Oscuro
        </DropdownMenuItem>
        <DropdownMenuItem onSelect={() => setTheme("system")}>
          <Monitor />
          Sistema
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
