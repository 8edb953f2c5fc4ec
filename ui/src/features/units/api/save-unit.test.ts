import { describe, expect, it } from "vitest";
import { parseFactor } from "./save-unit";

describe("parseFactor", () => {
  it.each([
    ["1", 1],
    ["0.001", 0.001],
    ["1.5", 1.5],
    ["1,5", 1.5],
    ["24", 24],
    ["0", null],
    ["-2", null],
    ["", null],
    ["abc", null],
    ["Infinity", null],
  ])("%j → %s", (text, expected) => {
    expect(parseFactor(text)).toBe(expected);
  });
});
