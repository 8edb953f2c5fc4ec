import { describe, expect, it } from "vitest";
import { homeReads, type HomeReads } from "./home-reads";

describe("what the home reads", () => {
  it.each<[string, string[], number | null, HomeReads]>([
    [
      "an administrator in warehouse 3: today's cards for the business, the week of warehouse 3",
      ["sales_orders.view", "inventory.manage_minimums"],
      3,
      {
        cards: { report: { period: "daily" }, inventory: {} },
        charts: { report: { period: "weekly", warehouseId: 3 }, inventory: { warehouseId: 3 } },
      },
    ],
    [
      "a seller: the week, no stock figures",
      ["sales_orders.view"],
      null,
      {
        cards: { report: { period: "weekly" }, inventory: null },
        charts: { report: { period: "weekly" }, inventory: null },
      },
    ],
    [
      "someone who watches minimums but sees no sales: stock cards only, no charts",
      ["inventory.manage_minimums"],
      2,
      { cards: { report: null, inventory: {} }, charts: null },
    ],
  ])("%s", (_, permissions, warehouseId, expected) => {
    expect(homeReads(permissions, warehouseId)).toEqual(expected);
  });
});
