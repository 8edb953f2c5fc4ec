import { describe, expect, it } from "vitest";
import { parseFactor, unitFieldErrors } from "./save-unit";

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

describe("unitFieldErrors", () => {
  it("prefers the messages of name and falls back to nombre", () => {
    expect(unitFieldErrors({ name: ["a"], nombre: ["b"] }).name).toEqual(["a"]);
    expect(unitFieldErrors({ name: [], nombre: ["b"], factor: ["c"] })).toEqual({
      name: ["b"],
      factor: ["c"],
    });
  });
});
