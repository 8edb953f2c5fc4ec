import { describe, expect, it } from "vitest";
import type { QueuedOperation } from "@/lib/contract";
import { describeOperation, queuedAtText, type OperationNames } from "./operation-description";

const names: OperationNames = {
  warehouse: (id) => ({ 1: "Centro", 2: "Norte" })[id] ?? null,
  product: (id) =>
    id === 5
      ? {
          name: "Arroz",
          salePrice: 0.95,
          bulkPrice: 0.9,
          units: [
            { unit_id: 1, unit_name: "kg", factor_to_base: 1, is_base: true },
            { unit_id: 9, unit_name: "saco", factor_to_base: 10, is_base: false },
          ],
        }
      : null,
};

function operation(opType: string, endpoint: string, payload: Record<string, unknown>) {
  return {
    id: "op",
    opType,
    endpoint,
    method: endpoint.includes("/", 1) && !endpoint.endsWith("/stock") ? "PUT" : "POST",
    payload,
    idempotencyKey: "k",
    status: "failed",
    attempts: 1,
    lastError: null,
    deviceReportType: null,
    createdAtTs: Date.UTC(2026, 11, 17, 9, 5),
  } satisfies QueuedOperation;
}

describe("describeOperation", () => {
  it.each([
    [
      "a sale, its lines and the total as the sale screen priced it (bulk price for the sack)",
      operation("sales.quick_sale", "/sales", {
        warehouse_id: 1,
        items: [
          { product_id: 5, cantidad: 2 },
          { product_id: 5, cantidad: 1, unit_id: 9 },
        ],
      }),
      ["Venta", "Almacén Centro", "2 líneas · total 10,90cup: Arroz × 2, Arroz × 1"],
    ],
    [
      "a line's amount half up at cents, exactly (0,95 × 1,5 = 1,425)",
      operation("sales.quick_sale", "/sales", {
        warehouse_id: 1,
        items: [{ product_id: 5, cantidad: 1.5 }],
      }),
      ["Venta", "Almacén Centro", "1 línea · total 1,43cup: Arroz × 1,5"],
    ],
    [
      "a sale of a product the cache does not hold: no total is made up",
      operation("sales.quick_sale", "/sales", {
        warehouse_id: 7,
        items: [{ product_id: 8, cantidad: 1.5 }],
      }),
      ["Venta", "Almacén A-7", "1 línea: P-8 × 1,5"],
    ],
    [
      "an add to the stock, in the product's base unit",
      operation("inventory.quick_stock", "/products/5/stock", {
        warehouse_id: 1,
        cantidad: 34,
        incremento: 24,
      }),
      ["Entrada de stock", "Almacén Centro", "Arroz: +24 kg"],
    ],
    [
      "a correction of the total",
      operation("inventory.quick_stock", "/products/5/stock", { warehouse_id: 2, cantidad: 3.5 }),
      ["Corrección de stock", "Almacén Norte", "Arroz: total 3,5 kg"],
    ],
    [
      "a minimum with its reorder level",
      operation("stock_minimum.upsert", "/products/5/stock", {
        warehouse_id: 1,
        cantidad: 0,
        minimo: 5,
        reposicion: 20,
      }),
      ["Stock mínimo", "Almacén Centro", "Arroz: mínimo 5 kg, reposición 20 kg"],
    ],
    [
      "a transfer between two warehouses",
      operation("warehouse_transfer.create", "/transfers", {
        product_id: 5,
        from_warehouse_id: 1,
        to_warehouse_id: 2,
        cantidad: 3,
      }),
      ["Traslado", "De Centro a Norte", "Arroz: 3 kg"],
    ],
    [
      "a new product from the quick form, with its first stock",
      operation("product.quick_create", "/products", {
        nombre: "Arroz",
        precio_venta: 1.5,
        precio_compra: 0,
        precio_por_cantidad: null,
        base_unit_id: 1,
        warehouse_id: 1,
        cantidad: 10,
      }),
      ["Producto nuevo «Arroz»", "Almacén Centro", "Precio de venta 1,50cup · stock inicial 10"],
    ],
    [
      "changes to a user, without anything of the password",
      operation("user.update", "/users/4", {
        name: "Marta",
        email: "marta@x.es",
        rol: "vendedor",
        warehouse_id: 2,
      }),
      ["Cambios en el usuario «Marta»", "Almacén Norte", "Rol: ventas"],
    ],
    [
      "a new unit",
      operation("unit.create", "/units", { nombre: "Caja", factor: 12 }),
      ["Unidad nueva «Caja»", null, "Factor 12"],
    ],
    [
      "a warehouse put out of use",
      operation("warehouse.update", "/warehouses/2", { nombre: "Norte", activo: false }),
      ["Cambios en el almacén «Norte»", null, "Inactivo"],
    ],
  ])("%s", (_, op, [title, where, amount]) => {
    const described = describeOperation(op, names);
    expect([described.title, described.where, described.amount]).toEqual([title, where, amount]);
    expect(described.technical).toBe(`${op.method} ${op.endpoint}`);
  });
});

describe("queuedAtText", () => {
  it("reads day first, in local time", () => {
    const at = new Date(2026, 11, 7, 9, 5).getTime();
    expect(queuedAtText(at)).toBe("Encolada el 07/12/2026, 09:05");
  });
});
