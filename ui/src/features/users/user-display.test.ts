import { describe, expect, it } from "vitest";
import { dateText, groupPermissions, rolesText } from "./user-display";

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

describe("groupPermissions", () => {
  it("groups by resource in text order, keeps the list's order inside a group", () => {
    const groups = groupPermissions([
      "users.view",
      "sales_orders.view",
      "inventory.adjust",
      "users.delete",
      ".odd",
      "audit.view",
    ]);
    expect(groups.map((g) => [g.heading, g.permissions])).toEqual([
      ["audit", ["audit.view"]],
      ["Inventario", ["inventory.adjust"]],
      ["otros", [".odd"]],
      ["sales_orders", ["sales_orders.view"]],
      ["Usuarios", ["users.view", "users.delete"]],
    ]);
  });

  it("has no group for no permissions", () => {
    expect(groupPermissions([])).toEqual([]);
  });
});
