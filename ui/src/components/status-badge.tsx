import { Badge, type BadgeVariant } from "@/components/badge";

export type StatusMap = Record<string, { label: string; variant: BadgeVariant }>;

export function statusBadgeLook(
  value: unknown,
  map?: StatusMap,
): { label: string; variant: BadgeVariant } {
  const text = String(value);
  if (map && Object.hasOwn(map, text)) return map[text];
  if (value === true) return { label: "Activo", variant: "default" };
  if (value === false) return { label: "Inactivo", variant: "secondary" };
  return { label: text, variant: "outline" };
}

export function StatusBadge({ value, map }: { value: unknown; map?: StatusMap }) {
  const { label, variant } = statusBadgeLook(value, map);
  return <Badge variant={variant}>{label}</Badge>;
}
