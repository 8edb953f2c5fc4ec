import { describe, expect, it } from "vitest";
import type { Transfer } from "@/lib/contract";
import {
  checkTransfer,
  transferDate,
  transferFailure,
  transferProduct,
  transferQuantity,
  type TransferChoice,
} from "./transfers";

const transfer = (fields: Partial<Transfer>): Transfer => ({
  id: 4,
  from_warehouse_id: 1,
  to_warehouse_id: 2,
  reference: "Aceite",
  created_at: "2024-05-01T14:30:00",
  lines: [{ product_id: 7, quantity_base: "12345.500" }],
  ...fields,
});

describe("a transfer row", () => {
  it.each([
    ["named", transfer({}), "Aceite", "12.345,5"],
    ["without a product name", transfer({ reference: null }), "#7", "12.345,5"],
    ["without a line", transfer({ reference: "", lines: [] }), "#—", "0"],
  ])("%s", (_, row, product, quantity) => {
    expect(transferProduct(row)).toBe(product);
    expect(transferQuantity(row)).toBe(quantity);
  });

  it.each([
    ["2024-05-01T14:30:00", "1 may 2024, 14:30"],
    [null, "—"],
    ["ayer", "ayer"],
  ])("date %j", (text, shown) => {
    expect(transferDate(text)).toBe(shown);
  });
});

describe("checkTransfer", () => {
  const one = { id: 1, label: "Centro" };
  const two = { id: 2, label: "Playa" };
  const oil = { id: 7, label: "Aceite" };
  const choice = (fields: Partial<TransferChoice>): TransferChoice => ({
    from: one,
    to: two,
    product: oil,
    quantity: "2,5",
    ...fields,
  });

  it.each([
    [{ from: null, to: null, product: null }, "from", "Selecciona el almacén de origen."],
    [{ to: null, product: null }, "to", "Selecciona el almacén de destino."],
    [{ to: one, product: null }, "to", "El destino debe ser distinto del origen."],
    [{ product: null, quantity: "" }, "product", "Selecciona el producto."],
    [{ quantity: "0" }, "quantity", "Indica una cantidad mayor que 0."],
    [{ quantity: "-2" }, "quantity", "Indica una cantidad mayor que 0."],
    [{ quantity: "" }, "quantity", "Indica una cantidad mayor que 0."],
    [{ quantity: "1e308" }, "quantity", "Indica una cantidad mayor que 0."],
    [{ quantity: "1,2345" }, "quantity", "Admite como máximo 3 decimales."],
    [{ quantity: "0,0004" }, "quantity", "Debe ser como mínimo 0,001."],
  ])("%j", (fields, field, message) => {
    expect(checkTransfer(choice(fields))).toEqual({ field, message });
  });

  it("sends the quantity typed with a decimal comma", () => {
    expect(checkTransfer(choice({}))).toEqual({
      product_id: 7,
      from_warehouse_id: 1,
      to_warehouse_id: 2,
      cantidad: 2.5,
    });
  });
});

describe("transferFailure", () => {
  it("adds what the origin holds to a shortage refusal", () => {
    const refusal = {
      name: "ApiError",
      status: 422,
      message: "No hay existencias suficientes.",
      stockShortages: [{ product_id: 7, nombre: "Aceite", solicitado: 12, disponible: 4.5 }],
    };
    expect(transferFailure(refusal, "Ocurrió un error.")).toBe(
      "No hay existencias suficientes. Aceite: disponible 4,5, solicitado 12.",
    );
    expect(transferFailure(new Error("x"), "Ocurrió un error.")).toBe("Ocurrió un error.");
  });
});
