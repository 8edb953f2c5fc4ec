import { describe, expect, it } from "vitest";
import type { ServerProduct, UnitPickerEntry } from "@/lib/contract";
import {
  keptUnit,
  previewLines,
  quickStockPayload,
  serverQuantity,
  quantityProblem,
  stockEntry,
  unitFactor,
  type StockMode,
} from "./quick-stock";

const UNITS: UnitPickerEntry[] = [
  { unit_id: 1, unit_name: "unidad", factor_to_base: 1, is_base: true },
  { unit_id: 5, unit_name: "caja", factor_to_base: 12, is_base: false },
];

describe("a quick stock entry", () => {
  it.each<[string, StockMode, string, number, number | null, string[], Record<string, number>]>([
    [
      "two boxes of 12 onto 10",
      "add",
      "2",
      5,
      10,
      ["2 × caja (×12) = 24", "10 + 24 = 34"],
      { warehouse_id: 3, cantidad: 34, incremento: 24 },
    ],
    [
      "a correction to 7 in the base unit",
      "set",
      "7",
      1,
      10,
      ["El total quedará en 7"],
      { warehouse_id: 3, cantidad: 7 },
    ],
    [
      "a decimal comma",
      "add",
      "2,5",
      1,
      0,
      ["0 + 2.5 = 2.5"],
      { warehouse_id: 3, cantidad: 2.5, incremento: 2.5 },
    ],
    [
      "a tenth of a box of 3 rounds to three decimals",
      "add",
      "0,1",
      7,
      0,
      ["0.1 × pack (×3) = 0.3", "0 + 0.3 = 0.3"],
      { warehouse_id: 3, cantidad: 0.3, incremento: 0.3 },
    ],
    [
      "an unknown current figure counts as 0 in the preview",
      "add",
      "1,234",
      1,
      null,
      ["0 + 1.234 = 1.234"],
      { warehouse_id: 3, cantidad: 1.234, incremento: 1.234 },
    ],
  ])("%s", (_, mode, text, unitId, current, lines, payload) => {
    const units = [...UNITS, { unit_id: 7, unit_name: "pack", factor_to_base: 3, is_base: false }];
    const factor = unitFactor(units, unitId);
    const entry = stockEntry(text, mode, factor, current);
    expect(entry).not.toBeNull();
    const unitName = units.find((unit) => unit.unit_id === unitId)?.unit_name;
    expect(previewLines(entry!, mode, factor, unitName, current)).toEqual(lines);
    expect(quickStockPayload(3, mode, entry!)).toEqual(payload);
  });

  it.each([
    ["", "Escribe la cantidad."],
    ["  ", "Escribe la cantidad."],
    ["-1", "Debe ser como mínimo 0."],
    ["abc", "Escribe un número, por ejemplo 1,5."],
    ["1e308", "Escribe un número, por ejemplo 1,5."],
    ["1".repeat(400), "Escribe un número, por ejemplo 1,5."],
    ["1".repeat(11), "No puede ser mayor que 1.000.000.000."],
    ["2,5,1", "Escribe un número, por ejemplo 1,5."],
    ["1,2345", "Admite como máximo 3 decimales."],
  ])("sends nothing for %j and says why", (text, problem) => {
    expect(stockEntry(text, "add", 1, 10)).toBeNull();
    expect(quantityProblem(text)).toBe(problem);
  });

  it("sends nothing when the total would pass the largest stock", () => {
    expect(stockEntry("1000000000", "set", 1, 0)).not.toBeNull();
    expect(stockEntry("1000000000", "add", 1, 10)).toBeNull();
  });

  it("sends nothing when the unit's factor makes the figure infinite", () => {
    expect(stockEntry("1".repeat(300), "set", 1e10, 0)).toBeNull();
  });

  it("names a unit without a name 'unidad'", () => {
    const entry = stockEntry("2", "set", 4, 0)!;
    expect(previewLines(entry, "set", 4, null, 0)[0]).toBe("2 × unidad (×4) = 8");
  });
});

describe("the unit kept when a product's units arrive", () => {
  it.each([
    ["the chosen one the product has", 5, 5],
    ["the base unit when the chosen one is gone", 9, 1],
    ["the base unit when none was chosen", null, 1],
  ])("%s", (_, chosen, kept) => {
    expect(keptUnit(UNITS, chosen)).toBe(kept);
  });

  it("the first without a base unit, none without units; an unknown unit has factor 1", () => {
    expect(keptUnit([UNITS[1]], null)).toBe(5);
    expect(keptUnit([], 5)).toBeNull();
    expect(unitFactor([], 5)).toBe(1);
  });
});

describe("serverQuantity", () => {
  const product = (fields: Partial<ServerProduct>) => ({ units: [], ...fields }) as ServerProduct;
  it.each([
    [
      "the warehouse's entry",
      product({ quantity: 4, stocks: [{ warehouse_id: 3, quantity: 10 }] }),
      10,
    ],
    [
      "the product's own figure",
      product({ quantity: 4, stocks: [{ warehouse_id: 2, quantity: 9 }] }),
      4,
    ],
    ["0 without either", product({ quantity: null }), 0],
  ])("%s", (_, given, expected) => {
    expect(serverQuantity(given, 3)).toBe(expected);
  });
});
