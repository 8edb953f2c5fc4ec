import { describe, expect, it } from "vitest";
import { firstRunPrompt, stockStats } from "./home-figures";

describe("home figures", () => {
  it.each([
    [["warehouses.create", "products.create"], 0, 3, "warehouse"],
    [["warehouses.create", "products.create"], 1, 0, "product"],
    [["warehouses.create"], 1, 0, null],
    [["warehouses.create", "products.create"], 1, 2, null],
    [["products.create"], 0, 0, null],
    [["warehouses.create"], undefined, 0, null],
  ])("prompt for %j with %s warehouses and %s products", (perms, w, p, prompt) => {
    expect(firstRunPrompt(perms, w, p)).toBe(prompt);
  });

  it("reads the stock value from a numeric text and counts the products below minimum", () => {
    expect(
      stockStats({
        total_a_venta: "1234.5",
        stock_bajo: [{ warehouse_id: 1, product_id: 2, cantidad: "1", minimo: 3 }],
      }),
    ).toEqual({ products_below_minimum: 1, stock_value: 1234.5 });
    expect(stockStats(null)).toBeNull();
  });
});
