import type { BadgeVariant } from "@/components/badge";

const STATUS_LOOKS: Record<string, { label: string; variant: BadgeVariant }> = {
  pending: { label: "En cola", variant: "secondary" },
  sent: { label: "Enviando…", variant: "secondary" },
  failed: { label: "Falló", variant: "destructive" },
};

// How a queued operation's state reads wherever it is shown: the sync screen, the sales waiting
// to be sent.
export function operationStatusLook(status: string): { label: string; variant: BadgeVariant } {
  return Object.hasOwn(STATUS_LOOKS, status)
    ? STATUS_LOOKS[status]
    : { label: status, variant: "secondary" };
}
