import { QueryClient } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { tableNews } from "./table-news";

const LOCAL = "local";

// A client holding one answered read per key, none of them stale.
function clientWith(keys: unknown[][]) {
  const client = new QueryClient();
  for (const key of keys) client.setQueryData(key, { rows: [] });
  const stale = () =>
    keys.filter((key) => client.getQueryState(key)?.isInvalidated).map((key) => key[1]);
  return { client, stale };
}

const READS = [
  [LOCAL, "stock.list", { warehouseId: 1, page: 1 }],
  [LOCAL, "stock.list", { warehouseId: 2, page: 1 }],
  [LOCAL, "units.list", { q: "", page: 1 }],
  [LOCAL, "warehouses.get", { id: 3 }],
  [LOCAL, "products.units", { productId: 4 }],
  [LOCAL, "outbox.failed", null],
  ["server", "products.fetch", { id: 4 }],
];

describe("news of a table", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    { tables: ["outbox"], stale: ["stock.list", "stock.list", "outbox.failed"] },
    { tables: ["units"], stale: ["units.list", "products.units"] },
    { tables: ["warehouses"], stale: ["warehouses.get"] },
    { tables: ["products"], stale: ["stock.list", "stock.list", "products.units"] },
    { tables: ["users"], stale: [] },
  ] as const)("$tables makes stale exactly the local reads of it", ({ tables, stale }) => {
    const reads = clientWith(READS);
    tableNews(reads.client, LOCAL)([...tables]);
    expect(reads.stale()).toEqual(stale);
  });

  it("is told at once, and news within the quiet time is gathered and told once after it", () => {
    const reads = clientWith(READS);
    const spy = vi.spyOn(reads.client, "invalidateQueries");
    const tell = tableNews(reads.client, LOCAL, 250);
    tell(["outbox"]);
    expect(spy).toHaveBeenCalledTimes(1);
    for (let page = 0; page < 40; page += 1) tell(["units"]);
    tell(["warehouses"]);
    expect(spy).toHaveBeenCalledTimes(1);
    expect(reads.stale()).not.toContain("units.list");
    vi.advanceTimersByTime(250);
    expect(spy).toHaveBeenCalledTimes(2);
    expect(reads.stale()).toEqual(expect.arrayContaining(["units.list", "warehouses.get"]));
    vi.advanceTimersByTime(1000);
    expect(spy).toHaveBeenCalledTimes(2);
    tell(["outbox"]);
    expect(spy).toHaveBeenCalledTimes(3);
  });

  it.each([
    { tables: ["outbox"], readAgain: ["stock.list page 7"] },
    { tables: ["stock_items"], readAgain: [] },
    { tables: ["units"], readAgain: [] },
  ] as const)(
    "$tables reads again, screen closed, only the stock page read last: $readAgain",
    async ({ tables, readAgain }) => {
      const client = new QueryClient();
      const asked: string[] = [];
      const read = async (key: unknown[], name: string) => {
        await client.fetchQuery({
          queryKey: key,
          queryFn: () => {
            asked.push(name);
            return { rows: [] };
          },
        });
        vi.advanceTimersByTime(10);
      };
      await read([LOCAL, "stock.list", { warehouseId: 1, page: 3 }], "stock.list page 3");
      await read([LOCAL, "stock.list", { warehouseId: 1, page: 7 }], "stock.list page 7");
      await read([LOCAL, "units.list", { q: "", page: 1 }], "units.list");
      asked.length = 0;
      tableNews(client, LOCAL)([...tables]);
      await vi.runAllTimersAsync();
      expect(asked).toEqual(readAgain);
    },
  );
});
