import { describe, expect, it } from "vitest";
import { syncBadgeLook, syncProgressText } from "./sync-badge-look";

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

describe("syncProgressText", () => {
  it.each([
    [null, null],
    [{ module: "products", done: 0, total: 0 }, "Productos…"],
    [{ module: "products", done: 40000, total: 100000 }, "Productos: 40.000 de 100.000"],
    [{ module: "stock_items", done: 300, total: 1200 }, "Existencias: 300 de 1200"],
  ] as const)("%j → %j", (progress, text) => {
    expect(syncProgressText(progress)).toBe(text);
  });
});
