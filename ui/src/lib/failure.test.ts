import { describe, expect, it } from "vitest";
import {
  ANY_SOURCE,
  failureText,
  fieldErrorsOf,
  fieldMessages,
  SERVER_OR_CORE,
  SERVER_OR_RAISED,
} from "./failure";

const api = (status: number, message: string, validationErrors?: Record<string, string[]>) => ({
  name: "ApiError",
  status,
  message,
  validationErrors,
});

describe("failureText", () => {
  const F = "Otro texto.";
  // Columns: the forms' default (server only), server or core, server or raised, any source.
  it.each([
    [
      "403",
      api(403, "No tienes permiso."),
      "No tienes permiso.",
      "No tienes permiso.",
      "No tienes permiso.",
      "No tienes permiso.",
    ],
    [
      "unreachable server",
      api(0, "Sin servidor."),
      "Sin servidor.",
      "Sin servidor.",
      "Sin servidor.",
      "Sin servidor.",
    ],
    ["ApiError without a message", api(500, ""), F, F, F, F],
    [
      "core refusal",
      { name: "Error", message: "Sin aplicación." },
      F,
      "Sin aplicación.",
      F,
      "Sin aplicación.",
    ],
    [
      "screen's own Error",
      new Error("Sin unidad base."),
      F,
      F,
      "Sin unidad base.",
      "Sin unidad base.",
    ],
    ["fault", new TypeError("x is undefined"), F, F, "x is undefined", "x is undefined"],
    ["Error without a message", new Error(""), F, F, F, F],
    [
      "router's answer",
      { status: 404, statusText: "Not Found", internal: true, data: "" },
      F,
      F,
      "404 · Not Found",
      "404 · Not Found",
    ],
    ["thrown text", "boom", F, F, F, F],
    ["null", null, F, F, F, F],
  ])("%s", (_, error, server, serverOrCore, serverOrRaised, any) => {
    expect(failureText(error, { fallback: F })).toBe(server);
    expect(failureText(error, { fallback: F, shows: SERVER_OR_CORE })).toBe(serverOrCore);
    expect(failureText(error, { fallback: F, shows: SERVER_OR_RAISED })).toBe(serverOrRaised);
    expect(failureText(error, { fallback: F, shows: ANY_SOURCE })).toBe(any);
  });

  it('reads "Ocurrió un error." without a fallback of its own', () => {
    expect(failureText(new Error("x"))).toBe("Ocurrió un error.");
  });
});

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

// A refused save: the messages under this form's fields, and the text of its message line when
// no field has one.
describe("a refused save", () => {
  it.each([
    ["422 with the form's fields", api(422, "Revisa", { nombre: ["Falta"] }), { name: "Falta" }],
    ["422 without field lists", api(422, "Revisa los datos del formulario."), {}],
    ["422 with empty field lists", api(422, "Revisa", {}), {}],
    ["422 about a field the form lacks", api(422, "Revisa", { base_unit_id: ["x"] }), {}],
    ["403 with field lists", api(403, "No tienes permiso.", { nombre: ["x"] }), {}],
    ["a core error", { name: "Error", message: "x" }, {}],
  ])("%s", (_, error, fields) => {
    expect(fieldMessages(fieldErrorsOf(error) ?? {}, SOURCES)).toEqual(fields);
  });

  it("gives the whole field map of a 422 only when it names a field", () => {
    expect(fieldErrorsOf(api(422, "Revisa", { email: ["Falta"] }))).toEqual({ email: ["Falta"] });
    expect(fieldErrorsOf(api(422, "Revisa", {}))).toBeNull();
    expect(fieldErrorsOf(api(400, "Revisa", { email: ["Falta"] }))).toBeNull();
  });
});
