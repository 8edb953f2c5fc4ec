import { describe, expect, it } from "vitest";
import { decimalText, parseDecimal } from "./decimal";

describe("parseDecimal", () => {
  it.each([
    ["1,5", 1.5],
    ["1.5", 1.5],
    [" 12 ", 12],
    ["0,001", 0.001],
    [",5", 0.5],
    ["3,", 3],
    ["-1", -1],
    ["0", 0],
    // Only the first comma is a decimal point; a second one makes the text no number.
    ["1,234,5", null],
    ["1.234,5", null],
    ["", null],
    ["   ", null],
    ["abc", null],
    ["12abc", null],
    ["0x10", null],
    ["1e3", null],
    ["Infinity", null],
    ["NaN", null],
  ])("%j → %s", (text, expected) => {
    expect(parseDecimal(text)).toBe(expected);
  });
});

describe("decimalText", () => {
  it.each([
    [4.25, "4,25"],
    [24, "24"],
    [0.001, "0,001"],
    [null, ""],
    [undefined, ""],
  ])("%s → %j and back", (value, expected) => {
    expect(decimalText(value)).toBe(expected);
    if (value !== null && value !== undefined) expect(parseDecimal(decimalText(value))).toBe(value);
  });
});
