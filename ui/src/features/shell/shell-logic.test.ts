import { describe, expect, it } from "vitest";
import { initials } from "./initials";
import { syncBadgeLook } from "./sync-badge-look";

describe("initials", () => {
  it.each([
    ["Ana María López", "AM"],
    ["ana", "A"],
    ["  luis   pérez ", "LP"],
    ["", ""],
  ])("%j → %j", (name, expected) => {
    expect(initials(name)).toBe(expected);
  });
});

describe("syncBadgeLook", () => {
  it.each([
    ["syncing", 4, "Sincronizando…"],
    ["error", 3, "Error al sincronizar"],
    ["idle", 1, "1 pendiente"],
    ["idle", 3, "3 pendientes"],
    ["idle", 0, "Sincronizado"],
  ] as const)("%s with %i pending → %s", (status, pending, text) => {
    expect(syncBadgeLook({ status, pending }).text).toBe(text);
  });
});
