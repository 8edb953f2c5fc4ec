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
