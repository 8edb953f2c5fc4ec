import { describe, expect, it } from "vitest";
import { mergeOptions } from "./picker-search";

describe("a picker's local and server answers", () => {
  it("keeps the local options in their order and adds only what the server alone knows", () => {
    const local = [
      { id: 3, label: "Azúcar", sublabel: "2.00cup" },
      { id: 1, label: "Azúcar moreno", sublabel: "2.50cup" },
    ];
    const server = [
      { id: 1, label: "Azúcar moreno", sublabel: "2.50cup" },
      { id: 9, label: "Azúcar glas", sublabel: "3.00cup" },
      { id: 3, label: "Azúcar", sublabel: "2.00cup" },
    ];
    expect(mergeOptions(local, server).map((option) => option.id)).toEqual([3, 1, 9]);
    expect(mergeOptions([], server)).toEqual(server);
  });
});
