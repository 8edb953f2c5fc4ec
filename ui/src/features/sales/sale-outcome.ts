import type { SaveOutcome } from "@/lib/form";

// The toast of a sale says what became of it: recorded by the server, or only queued.
export function saleOutcomeText({ queued }: { queued: boolean }): SaveOutcome {
  return {
    queued,
    text: queued
      ? "Venta encolada. Se procesará al reconectar. Revisa «Sincronización» si falla."
      : "Venta registrada.",
  };
}
