import { describe, expect, it } from "vitest";
import type { Unit } from "@/lib/contract";
import { quickBaseUnit, quickProductPayload, type QuickProductInput } from "./quick-create-product";

const input = (fields: Partial<QuickProductInput>): QuickProductInput => ({
  name: "Ron",
  sale_price: 12.5,
  purchase_price: null,
  bulk_price: null,
  min_stock: null,
  quantity: null,
  warehouse_id: null,
  ...fields,
});

const BASE = {
  nombre: "Ron",
  precio_venta: 12.5,
  precio_compra: 0,
  precio_por_cantidad: null,
  base_unit_id: 3,
};

describe("quickProductPayload", () => {
  it.each([
    ["nothing optional", input({}), BASE],
    ["a warehouse without quantity or minimum", input({ warehouse_id: 2 }), BASE],
    [
      "an initial quantity",
      input({ warehouse_id: 2, quantity: 10 }),
      { ...BASE, warehouse_id: 2, cantidad: 10 },
    ],
    [
      "a minimum alone",
      input({ warehouse_id: 2, min_stock: 4 }),
      { ...BASE, warehouse_id: 2, minimo: 4 },
    ],
    [
      "both, with the other prices",
      input({ warehouse_id: 2, quantity: 10, min_stock: 4, purchase_price: 8, bulk_price: 11 }),
      {
        ...BASE,
        precio_compra: 8,
        precio_por_cantidad: 11,
        warehouse_id: 2,
        cantidad: 10,
        minimo: 4,
      },
    ],
  ])("%s", (_, given, expected) => {
    expect(quickProductPayload(given, 3)).toEqual(expected);
  });
});

describe("quickBaseUnit", () => {
  const unit = (id: number, factor?: number | null): Unit => ({
    id,
    code: "",
    name: "",
    symbol: null,
    active: true,
    factor,
  });

  it.each([
    [[unit(1, 12), unit(2, 1)], 2],
    [[unit(1), unit(2, null), unit(3, 24)], null],
  ])("%#", (units, expected) => {
    expect(quickBaseUnit(units)?.id ?? null).toBe(expected);
  });
});
