// How a unit is offered for choice: its name alone at factor 1, else the name and the factor in
// its shortest plain form, "caja (×12)".
export function unitLabel(name: string, factor: number | null | undefined): string {
  if (factor === null || factor === undefined || factor === 1) return name;
  return `${name} (×${String(factor)})`;
}

export function pickerEntryLabel(entry: {
  unit_id: number;
  unit_name?: string | null;
  factor_to_base: number;
}): string {
  return unitLabel(entry.unit_name || `Unidad #${entry.unit_id}`, entry.factor_to_base);
}
