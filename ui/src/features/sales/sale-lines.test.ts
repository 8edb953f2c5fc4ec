import { describe, expect, it } from "vitest";
import {
  emptyLine,
  lineProblem,
  looksLikeCode,
  readShortages,
  saleItem,
  saleLines,
  saleTotal,
  subtotal,
  unitPrice,
  withScannedProduct,
  type SaleLine,
  type ScannedProduct,
} from "./sale-lines";

const BOX = { unit_id: 7, unit_name: "caja", factor_to_base: 12, is_base: false };
const PIECE = { unit_id: 1, unit_name: "pieza", factor_to_base: 1, is_base: true };

function line(change: Partial<SaleLine> = {}): SaleLine {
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

describe("price of a sale line", () => {
  it.each([
    ["a box at the bulk price", line({ unit: BOX.unit_id }), 18, 54],
    ["the base unit at the sale price", line(), 2, 6],
    ["a box without bulk price", line({ unit: BOX.unit_id, bulkPrice: null }), 24, 72],
    ["no unit chosen sells in the base unit", line({ unit: null, units: [] }), 2, 6],
    ["a product not in the cache", line({ salePrice: null, bulkPrice: null }), null, null],
    ["a new unit whose factor is not read yet", line({ unit: 99 }), null, null],
    ["quantity 0", line({ quantity: "0" }), 2, null],
    ["quantity with a decimal comma", line({ quantity: "1,5" }), 2, 3],
  ])("%s", (_case, subject, price, sub) => {
    expect(unitPrice(subject)).toBe(price);
    expect(subtotal(subject)).toBe(sub);
  });

  it.each([
    ["0,95 × 1,5", line({ salePrice: 0.95, quantity: "1,5" }), 1.43],
    ["an exact half", line({ salePrice: 0.125, quantity: "1" }), 0.13],
    [
      "a box priced from a bulk price",
      line({ unit: BOX.unit_id, bulkPrice: 0.11875, quantity: "1" }),
      1.43,
    ],
    [
      "the largest quantity",
      line({ salePrice: 999999999.99, quantity: "1000000000" }),
      999999999990000000,
    ],
  ])("rounds %s half up to cents on the typed figures", (_case, subject, sub) => {
    expect(subtotal(subject)).toBe(sub);
  });

  it("previews no subtotal for a quantity the server would refuse", () => {
    expect(subtotal(line({ quantity: "1,2345" }))).toBeNull();
  });
});

describe("total of a sale", () => {
  it("is partial when a sold line has no price, and ignores a line with quantity 0", () => {
    const lines = [line(), line({ key: 2, salePrice: null }), line({ key: 3, quantity: "0" })];
    expect(saleTotal(lines)).toEqual({ total: 6, complete: false });
    expect(saleTotal([line(), line({ key: 3, quantity: "0" })])).toEqual({
      total: 6,
      complete: true,
    });
  });

  it("adds the rounded subtotals without drift", () => {
    const lines = [
      line({ salePrice: 0.95, quantity: "1,5" }),
      line({ key: 2, salePrice: 0.1, quantity: "1" }),
      line({ key: 3, salePrice: 0.2, quantity: "1" }),
    ];
    expect(saleTotal(lines)).toEqual({ total: 1.73, complete: true });
  });
});

describe("what a line sends", () => {
  it.each([
    ["0", "La cantidad debe ser mayor que 0."],
    ["-2", "La cantidad debe ser mayor que 0."],
    ["1e308", "Escribe la cantidad como número, por ejemplo 1,5."],
    ["2000000000", "La cantidad no puede ser mayor que 1.000.000.000."],
    ["1,2345", "La cantidad admite como máximo 3 decimales."],
    ["0,0001", "La cantidad debe ser como mínimo 0,001."],
    ["9".repeat(400), "Escribe la cantidad como número, por ejemplo 1,5."],
    ["abc", "Escribe la cantidad como número, por ejemplo 1,5."],
    ["1,5", null],
  ])("quantity %s", (quantity, problem) => {
    expect(lineProblem(line({ quantity }))).toBe(problem);
  });

  it("refuses a product without price and a unit whose factor is unknown", () => {
    expect(lineProblem(line({ salePrice: null }))).toBe("Este producto no tiene precio de venta.");
    expect(lineProblem(line({ unit: 99 }))).toBe(
      "Espera a que se carguen las unidades del producto.",
    );
  });

  it("leaves out lines without product or quantity and the unit key when none is chosen", () => {
    const lines = [line({ unit: null }), line({ key: 2, product: null }), line({ quantity: " " })];
    expect(saleLines(lines).map(saleItem)).toEqual([{ product_id: 5, cantidad: 3 }]);
    expect(saleItem(line({ unit: 7, quantity: "1,5" }))).toEqual({
      product_id: 5,
      cantidad: 1.5,
      unit_id: 7,
    });
  });
});

it("reads the shortages of a refusal and drops what is not one", () => {
  const shortage = { product_id: 5, nombre: "Arroz", solicitado: 3, disponible: 1 };
  expect(readShortages([shortage, "x", null, { nombre: "sin id" }])).toEqual([shortage]);
  expect(readShortages(undefined)).toEqual([]);
});

describe("a scanned product", () => {
  const ron: ScannedProduct = {
    product: { id: 42, label: "Ron", sublabel: "12.50cup" },
    salePrice: 12.5,
    bulkPrice: null,
    units: [PIECE, BOX],
  };
  const scan = (lines: SaleLine[]) => {
    let keys = 100;
    return withScannedProduct(lines, ron, () => keys++).map((l) => ({
      key: l.key,
      product: l.product?.id ?? null,
      quantity: l.quantity,
      unit: l.unit,
    }));
  };
  const ronLine = (change: Partial<SaleLine>) =>
    line({ product: ron.product, units: ron.units, salePrice: 12.5, bulkPrice: null, ...change });

  it.each([
    [
      "fills the empty last line with 1 in its base unit",
      [line({ key: 1 }), { ...emptyLine(2) }],
      [
        { key: 1, product: 5, quantity: "3", unit: PIECE.unit_id },
        { key: 2, product: 42, quantity: "1", unit: PIECE.unit_id },
      ],
    ],
    [
      "keeps a quantity typed on the empty last line",
      [{ ...emptyLine(2), quantity: "6" }],
      [{ key: 2, product: 42, quantity: "6", unit: PIECE.unit_id }],
    ],
    [
      "adds 1 to the line that sells it in its base unit",
      [ronLine({ key: 1, unit: BOX.unit_id }), ronLine({ key: 2, quantity: "1,5" }), line()],
      [
        { key: 1, product: 42, quantity: "3", unit: BOX.unit_id },
        { key: 2, product: 42, quantity: "2,5", unit: PIECE.unit_id },
        { key: 1, product: 5, quantity: "3", unit: PIECE.unit_id },
      ],
    ],
    [
      "starts a line that held no number again at 1",
      [ronLine({ key: 1, quantity: "x" })],
      [{ key: 1, product: 42, quantity: "1", unit: PIECE.unit_id }],
    ],
    [
      "takes a new line when only a box of it is on the sale",
      [ronLine({ key: 1, unit: BOX.unit_id })],
      [
        { key: 1, product: 42, quantity: "3", unit: BOX.unit_id },
        { key: 100, product: 42, quantity: "1", unit: PIECE.unit_id },
      ],
    ],
    [
      "takes a new line on a sale without lines",
      [],
      [{ key: 100, product: 42, quantity: "1", unit: PIECE.unit_id }],
    ],
  ])("%s", (_, lines, expected) => {
    expect(scan(lines)).toEqual(expected);
  });

  it("is priced at once", () => {
    const [scanned] = withScannedProduct([emptyLine(1)], ron, () => 2);
    expect(subtotal(scanned)).toBe(12.5);
  });
});

describe("what reads as a code", () => {
  it.each([
    ["7501234567890", true],
    ["P-42", true],
    ["CAJA-7", true],
    ["Arroz", false],
    ["Coca 2L", false],
    ["", false],
  ])("%s", (text, code) => {
    expect(looksLikeCode(text)).toBe(code);
  });
});
