import { describe, expect, it } from "vitest";
import {
  FACTOR_LIMITS,
  LEVEL_LIMITS,
  limitsProblem,
  MONEY_LIMITS,
  QUANTITY_LIMITS,
} from "./number-limits";

describe("limitsProblem", () => {
  it.each([
    ["1,234", QUANTITY_LIMITS, null],
    ["1,2345", QUANTITY_LIMITS, "Admite como máximo 3 decimales."],
    ["1,2340", QUANTITY_LIMITS, null], // a trailing zero is no decimal the server sees
    ["0,0001", QUANTITY_LIMITS, "Debe ser como mínimo 0,001."],
    ["1000000000", QUANTITY_LIMITS, null],
    ["1000000000,001", QUANTITY_LIMITS, "No puede ser mayor que 1.000.000.000."],
    ["0", LEVEL_LIMITS, null],
    ["-1", LEVEL_LIMITS, "Debe ser como mínimo 0."],
    ["0,95", MONEY_LIMITS, null],
    ["0,955", MONEY_LIMITS, "Admite como máximo 2 decimales."],
    ["0,333333", FACTOR_LIMITS, null],
    ["1000001", FACTOR_LIMITS, "No puede ser mayor que 1.000.000."],
    ["1,5,0", QUANTITY_LIMITS, "Escribe un número, por ejemplo 1,5."],
  ])("%j → %j", (text, limits, expected) => {
    expect(limitsProblem(text, limits)).toBe(expected);
  });

  it("begins with the subject when one is given", () => {
    expect(limitsProblem("1,2345", QUANTITY_LIMITS, "La cantidad")).toBe(
      "La cantidad admite como máximo 3 decimales.",
    );
  });
});
