import { describe, expect, it } from "vitest";
import { formatMoney } from "@/lib/format";
import { lowStockRows, minimumPayload, readLevels, stockStats } from "./stock-alerts";

describe("the inventory figures", () => {
  it("reads the rows below minimum with their reorder quantity, and the figures", () => {
    const metrics = {
      stock_bajo: [
        {
          warehouse_id: 3,
          product_id: 7,
          cantidad: 2,
          minimo: 5,
          nombre: "Aceite",
          reposicion: 24,
        },
        { warehouse_id: 3, product_id: 8, cantidad: "0.5", minimo: "1", nombre: null },
      ],
      total_a_venta: "1234.5",
    };
    expect(lowStockRows(metrics)).toEqual([
      {
        warehouse_id: 3,
        product_id: 7,
        on_hand: 2,
        min_quantity_base: "5.000",
        product_name: "Aceite",
        reorder: 24,
      },
      {
        warehouse_id: 3,
        product_id: 8,
        on_hand: 0.5,
        min_quantity_base: "1.000",
        product_name: null,
        reorder: null,
      },
    ]);
    const stats = stockStats(metrics);
    expect(stats?.products_below_minimum).toBe(2);
    expect(formatMoney(stats?.stock_value)).toBe("1234,50cup");
  });

  it("has no rows and no figures when the read failed", () => {
    expect(lowStockRows(undefined)).toEqual([]);
    expect(stockStats(undefined)).toBeNull();
  });
});

describe("readLevels", () => {
  it.each([
    ["", "", { minimo: 0, reposicion: null }],
    ["2,5", "", { minimo: 2.5, reposicion: null }],
    ["4", "24", { minimo: 4, reposicion: 24 }],
    ["-1", "", { field: "minimum", message: "Indica un número mayor o igual que 0." }],
    ["1e308", "", { field: "minimum", message: "Indica un número mayor o igual que 0." }],
    ["4", "x", { field: "reorder", message: "Indica un número mayor o igual que 0." }],
    ["2,0005", "", { field: "minimum", message: "Admite como máximo 3 decimales." }],
    ["4", "1000000001", { field: "reorder", message: "No puede ser mayor que 1.000.000.000." }],
  ])("%j and %j", (minimum, reorder, expected) => {
    expect(readLevels(minimum, reorder)).toEqual(expected);
  });
});

describe("minimumPayload", () => {
  it("sends the reorder quantity only when it was filled", () => {
    expect(minimumPayload(3, 10, { minimo: 4, reposicion: null })).toEqual({
      warehouse_id: 3,
      cantidad: 10,
      minimo: 4,
    });
    expect(minimumPayload(3, 10, { minimo: 4, reposicion: 0 })).toMatchObject({ reposicion: 0 });
  });
});
