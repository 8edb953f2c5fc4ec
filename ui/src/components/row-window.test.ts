import { describe, expect, it } from "vitest";
import { rowWindow } from "./row-window";

describe("rowWindow", () => {
  it.each([
    ["the top of a long list", { top: 0, height: 400, count: 2000 }, { first: 0, last: 25 }],
    ["scrolled into the middle", { top: 4000, height: 400, count: 2000 }, { first: 85, last: 125 }],
    ["at the bottom", { top: 79_600, height: 400, count: 2000 }, { first: 1975, last: 2000 }],
    ["a short list", { top: 0, height: 400, count: 8 }, { first: 0, last: 8 }],
    [
      "scrolled past a list that shrank",
      { top: 79_600, height: 400, count: 30 },
      { first: 30, last: 30 },
    ],
  ])("%s", (_, view, expected) => {
    expect(rowWindow({ ...view, rowHeight: 40 })).toEqual(expected);
  });
});
