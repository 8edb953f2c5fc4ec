import { describe, expect, it } from "vitest";
import { barcodeProblem } from "./barcode";

const WRONG_DIGIT = "El código de barras no es válido: su dígito de control no cuadra.";

describe("barcodeProblem", () => {
  it.each([
    ["", null],
    ["7501234567893", null],
    [" 7501234567893 ", null],
    ["7501234567890", WRONG_DIGIT],
    ["96385074", null],
    ["96385075", WRONG_DIGIT],
    ["036000291452", null],
    ["036000291453", WRONG_DIGIT],
    // Other lengths and codes with letters carry no check digit of these kinds.
    ["75012345678", null],
    ["CAJA-ROJA", null],
    ["ñ".repeat(64), null],
    ["ñ".repeat(65), "El código de barras admite como máximo 64 caracteres."],
  ])("%s", (typed, problem) => {
    expect(barcodeProblem(typed)).toBe(problem);
  });
});
