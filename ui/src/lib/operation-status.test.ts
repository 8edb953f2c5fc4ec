import { describe, expect, it } from "vitest";
import { operationStatusLook } from "./operation-status";

describe("operationStatusLook", () => {
  it.each([
    ["pending", "En cola", "secondary"],
    ["sent", "Enviando…", "secondary"],
    ["failed", "Falló", "destructive"],
    ["acked", "acked", "secondary"],
  ])("%s → %s (%s)", (status, label, variant) => {
    expect(operationStatusLook(status)).toEqual({ label, variant });
  });
});
