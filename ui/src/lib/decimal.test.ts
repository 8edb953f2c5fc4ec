import { describe, expect, it } from "vitest";
import { decimalText, exactProduct, moneyOf, moneySum, parseDecimal } from "./decimal";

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

describe("money from exact figures", () => {
  it.each([
    [[0.95, 1.5], 1.43], // the doubles multiply to 1.4249999999999998
    [[1.15, 1.5], 1.73],
    [[2.675], 2.68], // the double of 2.675 lies below it
    [[0.125], 0.13],
    [[0.004], 0],
    [[-0.95, 1.5], -1.43], // halves go away from zero
    [[0.1425, 12, 1], 1.71], // 1.71 exactly
    [[2, 0.333], 0.67],
    [[999999999.99, 1e9], 999999999990000000],
    [[1e-7, 50000], 0.01], // 0.005: figures written with an exponent
  ])("%j → %s", (factors, expected) => {
    expect(moneyOf(...factors)).toBe(expected);
  });

  it("keeps a price per box exact before it is charged", () => {
    expect(exactProduct(0.1425, 10)).toBe(1.425);
    expect(moneyOf(exactProduct(0.1425, 10), 1)).toBe(1.43);
  });

  it("sums amounts without drift", () => {
    expect(moneySum(Array(10).fill(0.1))).toBe(1);
    expect(moneySum([1.43, 0.1, 0.2])).toBe(1.73);
    expect(moneySum([])).toBe(0);
  });
});
