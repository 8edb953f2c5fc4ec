import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HOLD_MS, holdScreen, screenHold } from "./screen-hold";

const never = new Promise<never>(() => undefined);

describe("a navigation's screen held for its read asked ahead", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    ["answered", () => Promise.resolve({ rows: [] }), 0],
    ["failed", () => Promise.reject(new Error("sin servidor")), 0],
    ["unanswered", () => never, HOLD_MS],
  ])("%s: drawn after %i ms, and the wait itself never fails", async (_, read, after) => {
    holdScreen("k1", read());
    const hold = screenHold("k1");
    expect(hold).toBeDefined();
    if (after > 0) {
      await vi.advanceTimersByTimeAsync(after - 1);
      expect(screenHold("k1")).toBe(hold);
      await vi.advanceTimersByTimeAsync(1);
    }
    await expect(hold).resolves.toBeUndefined();
    expect(screenHold("k1")).toBeUndefined();
  });

  it("holds only the navigation it was asked for", async () => {
    holdScreen("k2", never);
    expect(screenHold("k3")).toBeUndefined();
    await vi.advanceTimersByTimeAsync(HOLD_MS);
    expect(screenHold("k2")).toBeUndefined();
  });
});
