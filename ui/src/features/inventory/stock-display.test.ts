import { describe, expect, it } from "vitest";
import type { StockItem } from "@/lib/contract";
import {
  pendingBadgeText,
  pulledAtText,
  shownQuantity,
  stockProductName,
  stockProductSku,
} from "./stock-display";

const item = (fields: Partial<StockItem>): StockItem => ({
  id: 7000003,
  warehouse_id: 3,
  product_id: 7,
  quantity_base: "10",
  product: { id: 7, sku: "ACE-1", name: "Aceite" },
  pending: null,
  ...fields,
});

describe("a stock row", () => {
  it("names a product the catalogue lacks by its id", () => {
    expect([stockProductName(item({})), stockProductSku(item({}))]).toEqual(["Aceite", "ACE-1"]);
    const orphan = item({ product: null });
    expect([stockProductName(orphan), stockProductSku(orphan)]).toEqual(["#7", "P-7"]);
  });

  it.each([
    ["nothing queued", null, "12345.5", "12.345,5", null],
    ["an add of two boxes", { delta: 24, expected: "34" }, "10", "34", "+24 en cola"],
    ["a sale", { delta: -3, expected: "7" }, "10", "7", "−3 en cola"],
    ["a fraction", { delta: 0.3333, expected: "1.3333" }, "1", "1,333", "+0,333 en cola"],
    ["a correction to the same figure", { delta: 0, expected: "10" }, "10", "10", "±0 en cola"],
  ])("%s", (_, pending, pulled, figure, badge) => {
    const row = item({ pending, quantity_base: pulled });
    expect(shownQuantity(row)).toBe(figure);
    expect(pendingBadgeText(row)).toBe(badge);
  });
});

describe("pulledAtText", () => {
  it("gives the local hour and minute, or nothing before the first pull", () => {
    expect(pulledAtText(new Date(2026, 11, 16, 9, 5).getTime())).toBe("Existencias a las 09:05");
    expect(pulledAtText(null)).toBeNull();
  });
});
