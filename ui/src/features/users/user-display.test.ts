import { describe, expect, it } from "vitest";
import { dateText, rolesText } from "./user-display";

describe("rolesText", () => {
  it.each([
    [["administrador"], "Administrador"],
    [["ventas"], "Vendedor"],
    [["jefe"], "jefe"],
    [["administrador", "ventas"], "Administrador, Vendedor"],
    [[], "—"],
  ])("%j → %s", (roles, expected) => {
    expect(rolesText(roles)).toBe(expected);
  });
});

describe("dateText", () => {
  it.each([
    ["", "—"],
    [null, "—"],
    ["2024-03-05T10:20:00Z", "5/3/2024"],
    ["ayer", "ayer"],
  ])("%j → %s", (text, expected) => {
    expect(dateText(text, "es-ES")).toBe(expected);
  });
});
