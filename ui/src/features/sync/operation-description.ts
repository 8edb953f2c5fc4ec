import type { QueuedOperation } from "@/lib/contract";
import { formatMoney, formatQuantity } from "@/lib/format";
import { idOf, numberOf, type Payload } from "@/lib/payload";
import { queuedSaleTotal, type ProductPrices } from "@/lib/sale-pricing";
import { operationLabel } from "./operation-label";

export interface KnownProduct extends ProductPrices {
  name: string;
}

// Names from the local cache; null for what it does not hold (the operation still reads well).
export interface OperationNames {
  warehouse: (id: number) => string | null;
  product: (id: number) => KnownProduct | null;
}

// What a shopkeeper reads on the sync screen: what, where, how much and when; the request itself
// only as a technical line.
export interface OperationDescription {
  title: string;
  where: string | null;
  amount: string | null;
  when: string;
  technical: string;
}

const ROLE_LABELS: Record<string, string> = { admin: "administrador", vendedor: "ventas" };

function textOf(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function warehouseName(id: unknown, names: OperationNames): string | null {
  const warehouseId = idOf(id);
  if (warehouseId === null) return null;
  return names.warehouse(warehouseId) ?? `A-${warehouseId}`;
}

function productName(id: unknown, names: OperationNames): string {
  const productId = idOf(id);
  if (productId === null) return "Producto";
  return names.product(productId)?.name ?? `P-${productId}`;
}

function baseUnitName(id: unknown, names: OperationNames): string {
  const productId = idOf(id);
  const product = productId === null ? null : names.product(productId);
  return product?.units.find((unit) => unit.is_base)?.unit_name ?? "";
}

function withUnit(quantity: unknown, unit: string): string {
  const text = formatQuantity(numberOf(quantity) ?? textOf(quantity));
  return unit ? `${text} ${unit}` : text;
}

// The product id of "/products/42/stock".
export function productOfEndpoint(endpoint: string): number | null {
  const match = /^\/products\/(\d+)\//.exec(endpoint);
  return match ? Number(match[1]) : null;
}

// The total as the sale screen previewed it, from the cached prices; none is made up while some
// line's price is not known.
function saleTotal(items: Payload[], names: OperationNames): number | null {
  const { total, complete } = queuedSaleTotal(items, names.product);
  return complete ? total : null;
}

function describeSale(payload: Payload, names: OperationNames) {
  const items = Array.isArray(payload.items) ? (payload.items as Payload[]) : [];
  const lines = `${items.length} línea${items.length === 1 ? "" : "s"}`;
  const products = items
    .map((item) => `${productName(item.product_id, names)} × ${withUnit(item.cantidad, "")}`)
    .join(", ");
  const total = saleTotal(items, names);
  const amount = [lines, total === null ? null : `total ${formatMoney(total)}`]
    .filter(Boolean)
    .join(" · ");
  return { title: "Venta", amount: products ? `${amount}: ${products}` : amount };
}

function describeStock(op: QueuedOperation, names: OperationNames) {
  const { payload } = op;
  const productId = productOfEndpoint(op.endpoint);
  const product = productName(productId, names);
  const unit = baseUnitName(productId, names);
  if (op.opType === "stock_minimum.upsert") {
    const reorder = numberOf(payload.reposicion);
    const minimum = `${product}: mínimo ${withUnit(payload.minimo, unit)}`;
    return {
      title: "Stock mínimo",
      amount: reorder === null ? minimum : `${minimum}, reposición ${withUnit(reorder, unit)}`,
    };
  }
  if ("incremento" in payload) {
    return {
      title: "Entrada de stock",
      amount: `${product}: +${withUnit(payload.incremento, unit)}`,
    };
  }
  return {
    title: "Corrección de stock",
    amount: `${product}: total ${withUnit(payload.cantidad, unit)}`,
  };
}

function describeMasterData(op: QueuedOperation): { title: string; amount: string | null } {
  const { payload } = op;
  const isNew = !op.opType.endsWith(".update");
  const name = textOf(payload.nombre ?? payload.name);
  switch (op.opType.split(".")[0]) {
    case "product": {
      const price = `Precio de venta ${formatMoney(numberOf(payload.precio_venta) ?? "")}`;
      const stock = numberOf(payload.cantidad);
      return {
        title: isNew ? `Producto nuevo «${name}»` : `Cambios en el producto «${name}»`,
        amount: stock === null ? price : `${price} · stock inicial ${formatQuantity(stock)}`,
      };
    }
    case "unit":
      return {
        title: isNew ? `Unidad nueva «${name}»` : `Cambios en la unidad «${name}»`,
        amount: `Factor ${formatQuantity(numberOf(payload.factor) ?? "")}`,
      };
    case "warehouse":
      return {
        title: isNew ? `Almacén nuevo «${name}»` : `Cambios en el almacén «${name}»`,
        amount: payload.activo === false ? "Inactivo" : "Activo",
      };
    case "user": {
      const role = textOf(payload.rol);
      return {
        title: isNew ? `Usuario nuevo «${name}»` : `Cambios en el usuario «${name}»`,
        amount: role ? `Rol: ${ROLE_LABELS[role] ?? role}` : null,
      };
    }
    default:
      return { title: operationLabel(op.opType), amount: null };
  }
}

const QUEUED_AT = new Intl.DateTimeFormat("es-ES", {
  day: "2-digit",
  month: "2-digit",
  year: "numeric",
  hour: "2-digit",
  minute: "2-digit",
});

export function queuedAtText(ms: number): string {
  return `Encolada el ${QUEUED_AT.format(new Date(ms))}`;
}

export function describeOperation(
  op: QueuedOperation,
  names: OperationNames,
): OperationDescription {
  const { payload } = op;
  const warehouse = warehouseName(payload.warehouse_id, names);
  let where = warehouse === null ? null : `Almacén ${warehouse}`;
  let what: { title: string; amount: string | null };
  switch (op.opType) {
    case "sales.quick_sale":
      what = describeSale(payload, names);
      break;
    case "inventory.quick_stock":
    case "stock_minimum.upsert":
      what = describeStock(op, names);
      break;
    case "warehouse_transfer.create": {
      const unit = baseUnitName(payload.product_id, names);
      what = {
        title: "Traslado",
        amount: `${productName(payload.product_id, names)}: ${withUnit(payload.cantidad, unit)}`,
      };
      const from = warehouseName(payload.from_warehouse_id, names) ?? "—";
      const to = warehouseName(payload.to_warehouse_id, names) ?? "—";
      where = `De ${from} a ${to}`;
      break;
    }
    default:
      what = describeMasterData(op);
  }
  return {
    title: what.title,
    where,
    amount: what.amount,
    when: queuedAtText(op.createdAtTs),
    technical: `${op.method} ${op.endpoint}`,
  };
}
