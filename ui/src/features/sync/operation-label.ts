import type { BadgeVariant } from "@/components/badge";

const VERBS: Record<string, string> = {
  create: "Crear",
  update: "Actualizar",
  upsert: "Guardar",
  delete: "Eliminar",
};

// "unit.create" → "Crear unit"; an action without a verb stands in front as it is.
export function operationLabel(opType: string): string {
  const [subject, action] = opType.split(".");
  const verb = action === undefined ? "" : Object.hasOwn(VERBS, action) ? VERBS[action] : action;
  const noun = subject ? subject.replaceAll("_", " ") : opType;
  return `${verb} ${noun}`.trim();
}

const STATUS_LOOKS: Record<string, { label: string; variant: BadgeVariant }> = {
  pending: { label: "En cola", variant: "secondary" },
  sent: { label: "Enviando…", variant: "secondary" },
  failed: { label: "Falló", variant: "destructive" },
};

export function operationStatusLook(status: string): { label: string; variant: BadgeVariant } {
  return Object.hasOwn(STATUS_LOOKS, status)
    ? STATUS_LOOKS[status]
    : { label: status, variant: "secondary" };
}
