import { describe, expect, it } from "vitest";
import { describeSaveFailure, fieldMessages } from "./form-errors";

const SOURCES = { name: ["name", "nombre"], price: ["sale_price", "precio_venta"] };

describe("fieldMessages", () => {
  it("takes the first message of the first server name that has one", () => {
    expect(
      fieldMessages(
        { nombre: ["b", "c"], name: [], precio_venta: ["d"], sale_price: ["e"] },
        SOURCES,
      ),
    ).toEqual({ name: "b", price: "e" });
  });

  it("keeps the form's field order whatever order the server wrote", () => {
    expect(Object.keys(fieldMessages({ precio_venta: ["x"], nombre: ["y"] }, SOURCES))).toEqual([
      "name",
      "price",
    ]);
  });
});

describe("describeSaveFailure", () => {
  const api = (status: number, message: string, validationErrors?: Record<string, string[]>) => ({
    name: "ApiError",
    status,
    message,
    validationErrors,
  });

  it.each([
    [
      "422 with the form's fields",
      api(422, "Revisa", { nombre: ["Falta"] }),
      { kind: "fields", fields: { name: "Falta" } },
    ],
    [
      "422 without field lists",
      api(422, "Revisa los datos del formulario."),
      { kind: "message", message: "Revisa los datos del formulario." },
    ],
    [
      "422 about a field the form lacks",
      api(422, "Revisa", { base_unit_id: ["x"] }),
      { kind: "message", message: "Revisa" },
    ],
    [
      "403",
      api(403, "No tienes permiso para hacer esto."),
      { kind: "message", message: "No tienes permiso para hacer esto." },
    ],
    [
      "unreachable server",
      api(0, "No se pudo conectar con el servidor."),
      { kind: "message", message: "No se pudo conectar con el servidor." },
    ],
    [
      "a core error",
      { name: "Error", message: "x" },
      { kind: "message", message: "Ocurrió un error." },
    ],
    ["a thrown text", "boom", { kind: "message", message: "Ocurrió un error." }],
  ])("%s", (_, error, expected) => {
    expect(describeSaveFailure(error, SOURCES)).toEqual(expected);
  });
});
