import type { Product } from "@/lib/contract";

const HAZARD_LABELS: Record<string, string> = {
  ninguno: "Ninguno",
  inflamable: "Inflamable",
  comburente: "Comburente",
  toxico: "Tóxico",
  corrosivo: "Corrosivo",
  herbicida: "Herbicida",
  pesticida: "Pesticida",
};

export function hazardLabel(key: string): string {
  return Object.hasOwn(HAZARD_LABELS, key) ? HAZARD_LABELS[key] : key;
}

const FLAGS = [
  ["tracks_lot", "Controla lote"],
  ["tracks_serial", "Controla serie"],
  ["tracks_expiry", "Controla caducidad"],
  ["requires_cold_chain", "Cadena de frío"],
  ["is_kit", "Es kit"],
] as const;

// The labels of the flags a product has set, in display order.
export function flagLabels(product: Product): string[] {
  return FLAGS.filter(([key]) => product[key]).map(([, label]) => label);
}
