import { describe, expect, it } from "vitest";
import { matchingOptions } from "./option-picker";

const OPTIONS = [
  { value: "1", label: "Caja (×12)" },
  { value: "2", label: "Saco", secondary: "50 kg" },
  { value: "3", label: "Paquete" },
];

describe("matchingOptions", () => {
  it.each([
    ["", ["1", "2", "3"]],
    ["  caja ", ["1"]],
    ["KG", ["2"]],
    ["o 5", ["2"]],
    ["zzz", []],
  ])("%j", (search, expected) => {
    expect(matchingOptions(OPTIONS, search).map((o) => o.value)).toEqual(expected);
  });
});
