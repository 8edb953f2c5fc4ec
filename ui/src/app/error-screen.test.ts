import { describe, expect, it } from "vitest";
import { failureText } from "@/lib/failure";
import { SCREEN_FAULT } from "./error-screen";

describe("the error screen's detail line", () => {
  it.each([
    [{ status: 404, statusText: "Not Found", internal: true, data: "" }, "404 · Not Found"],
    [new Error("No se pudo leer la unidad."), "No se pudo leer la unidad."],
    [{ name: "Error", message: "Ocurrió un error." }, "Ocurrió un error."],
    [new Error(""), "Ha ocurrido un error inesperado."],
    ["texto suelto", "Ha ocurrido un error inesperado."],
    [null, "Ha ocurrido un error inesperado."],
  ])("%j → %s", (error, expected) => {
    expect(failureText(error, SCREEN_FAULT)).toBe(expected);
  });
});
