import { describe, expect, it } from "vitest";
import { fieldProblem, fieldProblems } from "./field-rules";

describe("fieldProblem", () => {
  it.each([
    ["", { required: true }, "Este campo es obligatorio."],
    ["   ", { required: true }, "Este campo es obligatorio."],
    ["", {}, null],
    ["ana@negocio.es", { type: "email", required: true }, null],
    [" ana@negocio.es ", { type: "email" }, null],
    ["ana", { type: "email" }, "Escribe un correo válido, como ana@negocio.es."],
    ["ana@negocio", { type: "email" }, "Escribe un correo válido, como ana@negocio.es."],
    ["@negocio.es", { type: "email" }, "Escribe un correo válido, como ana@negocio.es."],
    ["ana@@negocio.es", { type: "email" }, "Escribe un correo válido, como ana@negocio.es."],
    ["ana @negocio.es", { type: "email" }, "Escribe un correo válido, como ana@negocio.es."],
    ["ana@negocio.", { type: "email" }, "Escribe un correo válido, como ana@negocio.es."],
    ["1234567", { type: "password", minLength: 8 }, "Debe tener al menos 8 caracteres."],
    ["contraseña", { type: "password", minLength: 8 }, null],
    ["ñññññññ", { minLength: 8 }, "Debe tener al menos 8 caracteres."],
  ])("%j with %j → %j", (text, rules, expected) => {
    expect(fieldProblem(text, rules)).toBe(expected);
  });

  it("keeps a password's spaces: eight of them are a password", () => {
    expect(fieldProblem("        ", { type: "password", required: true, minLength: 8 })).toBeNull();
  });
});

describe("fieldProblems", () => {
  it("names only the failing fields", () => {
    expect(
      fieldProblems({
        email: { value: "ana", type: "email", required: true },
        password: { value: "", required: true },
        name: { value: "Ana", required: true },
      }),
    ).toEqual({
      email: ["Escribe un correo válido, como ana@negocio.es."],
      password: ["Este campo es obligatorio."],
    });
  });
});
