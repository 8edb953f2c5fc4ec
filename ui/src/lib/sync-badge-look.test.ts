import { describe, expect, it } from "vitest";
import { syncBadgeLook, syncProgressText } from "./sync-badge-look";

describe("syncBadgeLook", () => {
  it.each([
    ["syncing", 4, 0, "Sincronizando…", "syncing"],
    ["error", 3, 0, "Error al sincronizar", "error"],
    ["idle", 1, 0, "1 pendiente", "pending"],
    ["idle", 3, 0, "3 pendientes", "pending"],
    ["idle", 0, 0, "Sincronizado", "synced"],
    // Failed operations are no longer pending, yet the device is not in step with the server.
    ["idle", 0, 4, "4 con error", "failed"],
    ["idle", 2, 2, "2 con error", "failed"],
  ] as const)("%s with %i pending and %i failed → %s", (status, pending, failed, text, kind) => {
    expect(syncBadgeLook({ status, pending, failed })).toEqual({ text, kind });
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
