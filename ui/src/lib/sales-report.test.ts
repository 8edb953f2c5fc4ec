import { describe, expect, it } from "vitest";
import {
  dateFromDayFirst,
  dayFirstText,
  axisLabel,
  axisTicks,
  fullLabel,
  moveDate,
  periodLabel,
  shortLabel,
  variationText,
  type PeriodKind,
} from "./sales-report";

describe("sales report texts", () => {
  it.each([
    ["2024-05-07", "07", "7 may"],
    ["9", "9h", "09:00"],
    ["14", "14h", "14:00"],
    ["Semana 3", "Semana 3", "Semana 3"],
  ])("label %s", (label, short, full) => {
    expect(shortLabel(label)).toBe(short);
    expect(fullLabel(label)).toBe(full);
  });

  it.each([
    [1500, "1,5 k cup"],
    [950, "950 cup"],
    [1000, "1 k cup"],
    [0, "0 cup"],
  ])("axis %d", (value, text) => {
    expect(axisLabel(value)).toBe(text);
  });

  // A week without sales, a few cup, the demo's week, a month: every grid line a different
  // figure, the top at or above the highest value.
  it.each([
    [0, "0 cup|1 cup|2 cup|3 cup|4 cup"],
    [2, "0 cup|1 cup|2 cup|3 cup|4 cup"],
    [46, "0 cup|15 cup|30 cup|45 cup|60 cup"],
    [3481, "0 cup|1 k cup|2 k cup|3 k cup|4 k cup"],
  ])("axis lines for a highest value of %d", (max, labels) => {
    const ticks = axisTicks(max);
    expect(ticks.map(axisLabel).join("|")).toBe(labels);
    expect(ticks[ticks.length - 1]).toBeGreaterThanOrEqual(max);
  });

  it.each([
    [12.34, "+12.3%"],
    [-4, "-4.0%"],
    ["0", "0.0%"],
    [undefined, "—"],
  ])("variation %s", (value, text) => {
    expect(variationText(value)).toBe(text);
  });

  it("labels a month with its first and last day, and a day alone", () => {
    expect(periodLabel({ desde: "2024-05-01", hasta: "2024-06-01" })).toBe(
      "1 may 2024 → 31 may 2024",
    );
    expect(periodLabel({ desde: "2024-05-07T00:00:00", hasta: "2024-05-08T00:00:00" })).toBe(
      "7 may 2024",
    );
  });
});

describe("moving the date", () => {
  it.each<[string, PeriodKind, 1 | -1, string]>([
    ["2024-03-01", "daily", -1, "2024-02-29"],
    ["2024-01-31", "monthly", 1, "2024-02-29"],
    ["2024-03-31", "monthly", -1, "2024-02-29"],
    ["2024-12-29", "weekly", 1, "2025-01-05"],
    ["2024-12-15", "monthly", 1, "2025-01-15"],
    ["2025-01-15", "monthly", -1, "2024-12-15"],
  ])("%s %s %d", (date, kind, step, moved) => {
    expect(moveDate(date, kind, step)).toBe(moved);
  });
});
describe("dates typed day first", () => {
  it.each([
    ["17/12/2026", "2026-12-17"],
    [" 1-2-2026 ", "2026-02-01"],
    ["29.02.2024", "2024-02-29"],
    ["29/02/2026", null], // no such day
    ["12/31/2026", null], // month first
    ["2026-12-17", null],
    ["", null],
  ])("%j → %j", (text, expected) => {
    expect(dateFromDayFirst(text)).toBe(expected);
  });

  it("writes a date the way it is read", () => {
    expect(dayFirstText("2026-02-01")).toBe("01/02/2026");
    expect(dateFromDayFirst(dayFirstText("2026-02-01"))).toBe("2026-02-01");
  });
});
