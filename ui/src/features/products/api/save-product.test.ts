import { describe, expect, it } from "vitest";
import type { Unit } from "@/lib/contract";
import {
  createBody,
  offlineBaseUnit,
  readPrices,
  updateBody,
  type ProductValues,
} from "./save-product";

const values = (prices: Partial<ProductValues>): ProductValues => ({
  name: "Aceite",
  salePrice: "10",
  bulkPrice: "",
  purchasePrice: "",
  barcode: "",
  ...prices,
});

describe("readPrices", () => {
  it.each([
    [{ salePrice: "2,5" }, { prices: { sale: 2.5, purchase: null, bulk: null } }],
    [{ purchasePrice: "0", bulkPrice: "1,25" }, { prices: { sale: 10, purchase: 0, bulk: 1.25 } }],
    [{ salePrice: "-1" }, { field: "salePrice", message: "Indica un precio de venta válido." }],
    [{ salePrice: "" }, { field: "salePrice", message: "Indica un precio de venta válido." }],
    [
      { purchasePrice: "x" },
      { field: "purchasePrice", message: "Indica un precio de compra válido." },
    ],
    [{ bulkPrice: "-3" }, { field: "bulkPrice", message: "Indica un precio por cantidad válido." }],
    [{ salePrice: "0,955" }, { field: "salePrice", message: "Admite como máximo 2 decimales." }],
    [
      { bulkPrice: "1000000000,01" },
      { field: "bulkPrice", message: "No puede ser mayor que 1.000.000.000." },
    ],
    // Sale is checked first: only its message shows when both are wrong.
    [
      { salePrice: "-1", bulkPrice: "-3" },
      { field: "salePrice", message: "Indica un precio de venta válido." },
    ],
  ])("%j", (typed, expected) => {
    expect(readPrices(values(typed))).toEqual(expected);
  });
});

describe("updateBody", () => {
  it("leaves out an empty purchase price and sends an empty bulk price as null", () => {
    expect(updateBody("Aceite", { sale: 10, purchase: null, bulk: null })).toEqual({
      nombre: "Aceite",
      precio_venta: 10,
      precio_por_cantidad: null,
    });
    expect(updateBody("Aceite", { sale: 10, purchase: 0, bulk: 2 })).toMatchObject({
      precio_compra: 0,
      precio_por_cantidad: 2,
    });
  });
});

describe("the barcode in a body", () => {
  const prices = { sale: 10, purchase: null, bulk: null };
  it.each([
    ["a typed code is sent trimmed", { typed: " 7501234567893 ", had: null }, "7501234567893"],
    ["a product without one sends nothing", { typed: "", had: null }, undefined],
    ["emptying a product's code clears it", { typed: " ", had: "7501234567893" }, null],
  ])("%s", (_, change, sent) => {
    const body = updateBody("Aceite", prices, change);
    if (sent === undefined) expect(body).not.toHaveProperty("codigo_barras");
    else expect(body.codigo_barras).toBe(sent);
  });
  it("is left out of a new product without one", () => {
    expect(createBody("Aceite", prices, 1, "")).not.toHaveProperty("codigo_barras");
    expect(createBody("Aceite", prices, 1, "96385074")).toMatchObject({
      codigo_barras: "96385074",
    });
  });
});

describe("offlineBaseUnit", () => {
  const unit = (id: number, factor?: number | null): Unit => ({
    id,
    code: `u${id}`,
    name: `u${id}`,
    symbol: null,
    active: true,
    factor,
  });

  it.each([
    [[unit(1, 12), unit(2, 1), unit(3, 1)], 2],
    [[unit(1, 12), unit(4)], 4],
    [[unit(1, 12)], null],
    [[], null],
  ])("%#", (units, expected) => {
    expect(offlineBaseUnit(units)?.id ?? null).toBe(expected);
  });
});
