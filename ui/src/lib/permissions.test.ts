import { describe, expect, it } from "vitest";
import { isManager, roleLabel } from "./permissions";

describe("roleLabel", () => {
  it.each([
    [["ventas"], "Ventas"],
    [["administrador"], "Administrador"],
    [["desconocido", "jefe"], "Jefe de almacén"],
    [["toString"], "Usuario"],
    [[], "Usuario"],
  ])("%j → %s", (roles, expected) => {
    expect(roleLabel(roles)).toBe(expected);
  });
});

describe("isManager", () => {
  it.each([
    [["administrador"], true],
    [["jefe"], true],
    [["ventas"], false],
    [[], false],
  ])("%j → %s", (roles, expected) => {
    expect(isManager(roles)).toBe(expected);
  });
});
