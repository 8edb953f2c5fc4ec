import { failureText, isApiError } from "@/lib/failure";
import type { PickerOption, Transfer } from "@/lib/contract";
import { isBlank, parseDecimal } from "@/lib/decimal";
import { limitsProblem, QUANTITY_LIMITS } from "@/lib/number-limits";
import { formatQuantity } from "@/lib/format";

export function transferProduct(transfer: Transfer): string {
  if (transfer.reference) return transfer.reference;
  return `#${transfer.lines[0]?.product_id ?? "—"}`;
}

export function transferQuantity(transfer: Transfer): string {
  const line = transfer.lines[0];
  return line ? formatQuantity(line.quantity_base) : "0";
}

const DATE_TIME = new Intl.DateTimeFormat("es-ES", { dateStyle: "medium", timeStyle: "short" });

// "1 may 2024, 14:30"; a text that is not a date stays as it is.
export function transferDate(text: string | null): string {
  if (!text) return "—";
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? text : DATE_TIME.format(date);
}

export interface TransferChoice {
  from: PickerOption | null;
  to: PickerOption | null;
  product: PickerOption | null;
  quantity: string;
}

export type TransferField = "from" | "to" | "product" | "quantity";

export type CheckedTransfer =
  | { product_id: number; from_warehouse_id: number; to_warehouse_id: number; cantidad: number }
  | { field: TransferField; message: string };

// The first failing check speaks: origin, destination, product, quantity.
export function checkTransfer(choice: TransferChoice): CheckedTransfer {
  if (!choice.from) return { field: "from", message: "Selecciona el almacén de origen." };
  if (!choice.to) return { field: "to", message: "Selecciona el almacén de destino." };
  if (choice.from.id === choice.to.id) {
    return { field: "to", message: "El destino debe ser distinto del origen." };
  }
  if (!choice.product) return { field: "product", message: "Selecciona el producto." };
  const cantidad = isBlank(choice.quantity) ? null : parseDecimal(choice.quantity);
  if (cantidad === null || cantidad <= 0) {
    return { field: "quantity", message: "Indica una cantidad mayor que 0." };
  }
  const beyondLimits = limitsProblem(choice.quantity, QUANTITY_LIMITS);
  if (beyondLimits) return { field: "quantity", message: beyondLimits };
  return {
    product_id: choice.product.id,
    from_warehouse_id: choice.from.id,
    to_warehouse_id: choice.to.id,
    cantidad,
  };
}

interface Shortage {
  nombre?: unknown;
  solicitado?: unknown;
  disponible?: unknown;
}

// The server's refusal, with what the origin holds when it refused for a shortage.
export function transferFailure(error: unknown, fallback: string): string {
  const shortages = (isApiError(error) ? (error.stockShortages ?? []) : []) as Shortage[];
  const details = shortages.map((shortage) => {
    const name =
      typeof shortage.nombre === "string" && shortage.nombre ? `${shortage.nombre}: ` : "";
    return `${name}disponible ${formatQuantity(Number(shortage.disponible))}, solicitado ${formatQuantity(Number(shortage.solicitado))}.`;
  });
  return [failureText(error, { fallback }), ...details].join(" ");
}
