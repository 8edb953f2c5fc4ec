import { describe, expect, it } from "vitest";
import { formatMoney, formatQuantity } from "./format";

describe("formatQuantity", () => {
  it.each([
    [1234.5, "1234,5"],
    [12345.5, "12.345,5"],
    [1 / 3, "0,333"],
    [2, "2"],
    [1234567.125, "1.234.567,125"],
    [0.0004, "0"],
    [-12345.25, "-12.345,25"],
    ["12.5", "12,5"],
    [" 7 ", "7"],
    [null, "—"],
    [undefined, "—"],
    ["", "—"],
    ["abc", "abc"],
  ])("%j → %s", (value, expected) => {
    expect(formatQuantity(value)).toBe(expected);
  });
});

describe("formatMoney", () => {
  it.each([
    [1234.5, "1234,50cup"],
    [12345.5, "12.345,50cup"],
    [0, "0,00cup"],
    ["99.999", "100,00cup"],
    [-0.001, "0,00cup"],
    ["1500000", "1.500.000,00cup"],
    // Half a cent rounds up on the figure as written, not on the double below it.
    [1.425, "1,43cup"],
    ["2.675", "2,68cup"],
    [-1.425, "-1,43cup"],
    [null, "—"],
    ["", "—"],
    ["n/d", "n/d"],
  ])("%j → %s", (value, expected) => {
    expect(formatMoney(value)).toBe(expected);
  });
});
