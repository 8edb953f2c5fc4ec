import { expect, it } from "vitest";
import { barPercent } from "./ranking-list";

it("never draws a ranking bar shorter than 2 percent", () => {
  expect([barPercent(0, 0), barPercent(0, 0)]).toEqual([2, 2]);
  expect(barPercent(50, 200)).toBe(25);
  expect(barPercent(200, 200)).toBe(100);
});
