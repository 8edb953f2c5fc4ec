import { describe, expect, it } from "vitest";
import type { QueuedOperation } from "@/lib/contract";
import { queuedSale, type CachedNames } from "./queued-sale";

const PIECE = { unit_id: 1, unit_name: "pieza", factor_to_base: 1, is_base: true };
const BOX = { unit_id: 7, unit_name: "caja", factor_to_base: 12, is_base: false };

// Arroz (5) sells at 2 a piece and 1,5 a piece by the box; Sal (6) at 0,95; Tienda Centro is 3.
const CACHE: CachedNames = {
  warehouse: (id) => (id === 3 ? "Tienda Centro" : null),
  product: (id) =>
    ({
      5: { salePrice: 2, bulkPrice: 1.5, units: [PIECE, BOX] },
      6: { salePrice: 0.95, bulkPrice: null, units: [PIECE] },
    })[id] ?? null,
};

function sale(payload: Record<string, unknown>, change: Partial<QueuedOperation> = {}) {
  return {
    id: "op-1",
    opType: "sales.quick_sale",
    endpoint: "/sales",
    method: "POST",
    payload,
    idempotencyKey: "key-1",
    status: "pending",
    attempts: 0,
    lastError: null,
    deviceReportType: null,
    createdAtTs: new Date(2026, 11, 17, 10, 5).getTime(),
    ...change,
  } satisfies QueuedOperation;
}

describe("a queued sale as the sales list shows it", () => {
  it.each([
    {
      name: "boxes at the bulk price and a half cent rounded up, as the sale screen previewed",
      payload: {
        warehouse_id: 3,
        items: [
          { product_id: 5, cantidad: 2, unit_id: BOX.unit_id },
          { product_id: 6, cantidad: 1.5, unit_id: PIECE.unit_id },
        ],
      },
      shows: { warehouse: "Tienda Centro", lines: 2, total: "37,43cup", partial: false },
    },
    {
      name: "a product the cache does not hold leaves the total partial",
      payload: {
        warehouse_id: 3,
        items: [
          { product_id: 5, cantidad: 3 },
          { product_id: 99, cantidad: 1 },
        ],
      },
      shows: { warehouse: "Tienda Centro", lines: 2, total: "6,00cup", partial: true },
    },
    {
      name: "no price known and a warehouse the cache does not hold",
      payload: { warehouse_id: 4, items: [{ product_id: 99, cantidad: 1 }] },
      shows: { warehouse: "A-4", lines: 1, total: "—", partial: false },
    },
    {
      name: "a payload that is not a sale's",
      payload: { items: "nada" },
      shows: { warehouse: "—", lines: 0, total: "—", partial: false },
    },
  ])("$name", ({ payload, shows }) => {
    expect(queuedSale(sale(payload), CACHE)).toMatchObject({
      ...shows,
      when: "17/12/2026 10:05",
    });
  });

  it.each([
    ["pending", null, null],
    ["sent", null, null],
    ["failed", "Stock insuficiente.", "Stock insuficiente."],
  ] as const)("%s tells its reason only when it failed", (status, lastError, reason) => {
    const shown = queuedSale(sale({ warehouse_id: 3, items: [] }, { status, lastError }), CACHE);
    expect(shown).toMatchObject({ status, reason });
  });
});
