import { describe, expect, it } from "vitest";
import { pickerEntryLabel, unitLabel } from "./unit-label";

describe("unitLabel", () => {
  it.each([
    ["unidad", 1, "unidad"],
    ["unidad", null, "unidad"],
    ["caja", 24, "caja (×24)"],
    ["medio", 0.5, "medio (×0.5)"],
  ])("%s × %s → %s", (name, factor, expected) => {
    expect(unitLabel(name, factor)).toBe(expected);
  });

  it("names a nameless entry by its unit id", () => {
    expect(pickerEntryLabel({ unit_id: 4, unit_name: null, factor_to_base: 6 })).toBe(
      "Unidad #4 (×6)",
    );
  });
});
