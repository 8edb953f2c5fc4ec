import { AlertDialog as AlertPrimitive } from "radix-ui";
import { useState, type ReactNode } from "react";
import { toast } from "sonner";
import { Button } from "@/components/button";

// The action answers an error text to keep the dialog open, or nothing on success.
export type ConfirmAction = () => Promise<string | null | undefined | void>;

export function ConfirmDialog({
  trigger,
  title,
  description,
  confirmText = "Confirmar",
  successText = "Operación realizada.",
  action,
}: {
  trigger: ReactNode;
  title: ReactNode;
  description?: ReactNode;
  confirmText?: string;
  successText?: string;
  action: ConfirmAction;
}) {
  const [open, setOpen] = useState(false);
  const [running, setRunning] = useState(false);

  async function confirm() {
    setRunning(true);
    try {
      const error = await action();
      if (error) {
        toast.error(error);
        return;
      }
      toast.success(successText);
      setOpen(false);
    } finally {
      setRunning(false);
    }
  }

  return (
    <AlertPrimitive.Root open={open} onOpenChange={(next) => !running && setOpen(next)}>
      <AlertPrimitive.Trigger asChild>{trigger}</AlertPrimitive.Trigger>
      <AlertPrimitive.Portal>
        <AlertPrimitive.Overlay className="fixed inset-0 z-50 bg-black/50" />
        <AlertPrimitive.Content className="fixed top-1/2 left-1/2 z-50 grid w-full max-w-[calc(100%-2rem)] -translate-x-1/2 -translate-y-1/2 gap-4 rounded-lg border bg-background p-6 shadow-lg sm:max-w-lg">
          <div className="flex flex-col gap-2">
            <AlertPrimitive.Title className="text-lg font-semibold">{title}</AlertPrimitive.Title>
            {description ? (
              <AlertPrimitive.Description className="text-sm text-muted-foreground">
                {description}
              </AlertPrimitive.Description>
            ) : null}
          </div>
          <div className="flex flex-col-reverse gap-2 sm:flex-row sm:justify-end">
            <AlertPrimitive.Cancel asChild>
              <Button variant="outline" disabled={running}>
                Cancelar
              </Button>
            </AlertPrimitive.Cancel>
            <Button variant="destructive" disabled={running} onClick={() => void confirm()}>
              {running ? "Procesando…" : confirmText}
            </Button>
          </div>
        </AlertPrimitive.Content>
      </AlertPrimitive.Portal>
    </AlertPrimitive.Root>
  );
}
