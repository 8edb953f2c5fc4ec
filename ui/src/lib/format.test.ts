import { describe, expect, it } from "vitest";
import { formatMoney, formatQuantity, formatSpanishNumber } from "./format";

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

// The digits are written without a number format; they must be the ones a number format writes.
describe("formatSpanishNumber", () => {
  const reference = (value: number, minimum: number, maximum: number) =>
    new Intl.NumberFormat("en-US", {
      minimumFractionDigits: minimum,
      maximumFractionDigits: maximum,
      useGrouping: false,
    }).format(value);
  const values = [
    0,
    -0,
    0.5,
    1.5,
    2.5,
    -2.5,
    0.125,
    0.375,
    1.005,
    1.255,
    -1.255,
    2.675,
    0.0004,
    -0.004,
    0.1 + 0.2,
    1 / 3,
    2 / 3,
    99.995,
    123456.789,
    -987654.321,
    2 ** 53,
    1e20 + 0.5,
    1e21,
    -3e22,
    1e-7,
    5e-4,
  ];
  it.each([
    [0, 0],
    [0, 1],
    [2, 2],
    [0, 3],
    [1, 3],
  ])("writes each value as the en-US format with %i to %i decimals does", (minimum, maximum) => {
    for (const value of values) {
      const plain = reference(value, minimum, maximum).replace(/^-(?=[0.]*$)/, "");
      const written = formatSpanishNumber(value, minimum, maximum);
      expect(written.replace(/\./g, "").replace(",", "."), `${value}`).toBe(plain);
    }
  });
});
