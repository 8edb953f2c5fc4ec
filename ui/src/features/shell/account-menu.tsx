import { LogOut } from "lucide-react";
import { AlertDialog as AlertPrimitive } from "radix-ui";
import { useState } from "react";
import { Button } from "@/components/button";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "@/components/dropdown-menu";
import { Tooltip } from "@/components/tooltip";
import { invoke } from "@/lib/transport";
import { useSession } from "@/lib/session";
import { waitingOperationsText } from "@/lib/waiting-operations";
import { COMPANY_LABEL } from "./company";
import type { MenuProps } from "./deferred-menu";
import { AccountFace } from "./menu-faces";

// Signing out with operations still waiting says so first: they stay on this device and are
// sent under this user's name, which the user should know before handing the computer over.
function useSignOut() {
  const { logout } = useSession();
  const [warning, setWarning] = useState<string | null>(null);
  const signOut = () => void logout().catch(() => undefined);
  const ask = async () => {
    const waiting = await invoke("outbox.waiting").catch(() => null);
    if (waiting && waiting.mine.count > 0) setWarning(waitingOperationsText(waiting.mine));
    else signOut();
  };
  return { warning, ask, signOut, dismiss: () => setWarning(null) };
}

export function AccountMenu({ defaultOpen }: MenuProps) {
  const { user } = useSession();
  const signOut = useSignOut();
  const name = user?.name ?? "";
  return (
    <>
      <DropdownMenu defaultOpen={defaultOpen}>
        <Tooltip content="Cuenta">
          <DropdownMenuTrigger asChild>
            <AccountFace />
          </DropdownMenuTrigger>
        </Tooltip>
        <DropdownMenuContent align="end" className="w-60">
          <DropdownMenuLabel className="space-y-0.5">
            <div className="truncate">{name}</div>
            <div className="truncate text-xs font-normal text-muted-foreground">{user?.email}</div>
            <div className="truncate text-xs font-normal text-muted-foreground">
              {COMPANY_LABEL}
            </div>
          </DropdownMenuLabel>
          <DropdownMenuSeparator />
          <DropdownMenuItem onSelect={() => void signOut.ask()}>
            <LogOut />
            Cerrar sesión
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
      <AlertPrimitive.Root
        open={signOut.warning !== null}
        onOpenChange={(open) => !open && signOut.dismiss()}
      >
        <AlertPrimitive.Portal>
          <AlertPrimitive.Overlay className="fixed inset-0 z-50 bg-black/50" />
          <AlertPrimitive.Content className="fixed top-1/2 left-1/2 z-50 grid w-full max-w-[calc(100%-2rem)] -translate-x-1/2 -translate-y-1/2 gap-4 rounded-lg border bg-background p-6 shadow-lg sm:max-w-lg">
            <div className="flex flex-col gap-2">
              <AlertPrimitive.Title className="text-lg font-semibold">
                ¿Cerrar sesión?
              </AlertPrimitive.Title>
              <AlertPrimitive.Description className="text-sm text-muted-foreground">
                {signOut.warning}
              </AlertPrimitive.Description>
            </div>
            <div className="flex flex-col-reverse gap-2 sm:flex-row sm:justify-end">
              <AlertPrimitive.Cancel asChild>
                <Button variant="outline">Cancelar</Button>
              </AlertPrimitive.Cancel>
              <AlertPrimitive.Action asChild>
                <Button onClick={signOut.signOut}>Cerrar sesión</Button>
              </AlertPrimitive.Action>
            </div>
          </AlertPrimitive.Content>
        </AlertPrimitive.Portal>
      </AlertPrimitive.Root>
    </>
  );
}
