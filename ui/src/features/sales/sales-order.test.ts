import { describe, expect, it } from "vitest";
import { dayText, listDateText, percentText, statusLabel } from "./sales-order";

describe("sales order texts", () => {
  it("writes the list date with hour and minutes and the detail date alone", () => {
    expect(listDateText("2024-05-01T14:30:00Z")).toBe("2024-05-01 14:30");
    expect(dayText("2024-05-01T14:30:00Z")).toBe("2024-05-01");
    expect(listDateText(null)).toBe("—");
  });

  it.each([
    ["0.00", "0,00 %"],
    ["21", "21,00 %"],
    ["12.345", "12,35 %"],
    ["", ""],
    ["n/d", "n/d"],
  ])("percent %s", (value, text) => {
    expect(percentText(value)).toBe(text);
  });

  it("has no label for a status it does not know", () => {
    expect(statusLabel("confirmed")).toBe("Confirmado");
    expect(statusLabel("archived")).toBeNull();
    expect(statusLabel("toString")).toBeNull();
  });
});
