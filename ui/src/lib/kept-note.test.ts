import { describe, expect, it } from "vitest";
import { keptNote } from "./kept-note";

describe("keptNote", () => {
  const now = new Date(2026, 11, 17, 9, 30);
  it.each([
    ["earlier today", new Date(2026, 11, 17, 8, 5), "Cifras de las 08:05; actualizando…"],
    ["just after midnight", new Date(2026, 11, 17, 0, 1), "Cifras de las 00:01; actualizando…"],
    [
      "just before midnight, yesterday",
      new Date(2026, 11, 16, 23, 59),
      "Cifras del 16 dic a las 23:59; actualizando…",
    ],
    [
      "a year ago on the same date",
      new Date(2025, 11, 17, 9, 30),
      "Cifras del 17 dic a las 09:30; actualizando…",
    ],
    [
      "the first of a month",
      new Date(2026, 0, 1, 18, 2),
      "Cifras del 1 ene a las 18:02; actualizando…",
    ],
  ])("%s", (_, then, text) => {
    expect(keptNote(then.getTime(), now)).toBe(text);
  });
});
