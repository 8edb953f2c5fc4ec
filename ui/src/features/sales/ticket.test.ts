import { describe, expect, it } from "vitest";
import { emptyLine, type SaleLine } from "./sale-lines";
import type { SalesOrder } from "./sales-order";
import { quickSaleTicket, recordedCode, salesOrderTicket, ticketDateTime } from "./ticket";

const BOX = { unit_id: 7, unit_name: "caja", factor_to_base: 12, is_base: false };
const PIECE = { unit_id: 1, unit_name: "pieza", factor_to_base: 1, is_base: true };

function line(change: Partial<SaleLine>): SaleLine {
  return {
    ...emptyLine(1),
    product: { id: 5, label: "Arroz" },
    quantity: "3",
    units: [PIECE, BOX],
    unit: PIECE.unit_id,
    salePrice: 2,
    bulkPrice: 1.5,
    loaded: true,
    ...change,
  };
}

describe("the ticket of a quick sale", () => {
  const ticket = (code: string | null) =>
    quickSaleTicket({
      lines: [line({ unit: BOX.unit_id, quantity: "2" }), line({ quantity: "1,5" }), emptyLine(3)],
      total: 39,
      business: "Bodega La Habana",
      warehouse: "Tienda Centro",
      seller: "Luis",
      when: new Date(2026, 11, 7, 9, 5),
      code,
    });

  it("has a line per sold item with its unit, price and subtotal", () => {
    expect(ticket("V-12")).toEqual({
      business: "Bodega La Habana",
      warehouse: "Tienda Centro",
      when: "07/12/2026 09:05",
      seller: "Luis",
      lines: [
        { product: "Arroz", figures: "2 caja × 18,00cup = 36,00cup" },
        { product: "Arroz", figures: "1,5 pieza × 2,00cup = 3,00cup" },
      ],
      total: "39,00cup",
      code: "V-12",
    });
  });

  it.each([
    [{ data: { id: 123 } }, "V-123"],
    [{ queued: true }, null],
    [null, null],
  ])("takes its code from the server's answer %j", (answer, code) => {
    expect(recordedCode(answer)).toBe(code);
  });
});

describe("the ticket of a recorded sale", () => {
  const order: SalesOrder = {
    id: 9,
    code: "V-9",
    status: "confirmed",
    warehouse_id: 2,
    currency: "EUR",
    total: "12.50",
    notes: null,
    created_at: "2026-05-01T14:30:00",
    seller: "Marta",
    lines: [
      {
        id: 1,
        product_ref: "Ron",
        description: "Ron",
        quantity: "2.000",
        unit_price: "6.25",
        discount_percent: "0.00",
        tax_percent: "0.00",
        line_total: "12.50",
        unit_id: 7,
      },
    ],
  };

  it("names the units it knows and says unidad for the others", () => {
    const names = [new Map([[7, "botella"]]), new Map<number, string>()];
    expect(
      names.map(
        (unitNames) =>
          salesOrderTicket(order, { business: null, warehouse: "Centro", unitNames }).lines[0]
            .figures,
      ),
    ).toEqual(["2 botella × 6,25cup = 12,50cup", "2 unidad × 6,25cup = 12,50cup"]);
  });

  it("keeps the sale's code, seller and time", () => {
    const ticket = salesOrderTicket(order, {
      business: "Bodega",
      warehouse: "Centro",
      unitNames: new Map(),
    });
    expect([ticket.code, ticket.seller, ticket.when, ticket.total]).toEqual([
      "V-9",
      "Marta",
      ticketDateTime(new Date(2026, 4, 1, 14, 30)),
      "12,50cup",
    ]);
  });
});
