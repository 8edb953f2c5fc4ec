import { describe, expect, it } from "vitest";
import type { SessionState } from "./contract";
import { followedState } from "./core-state";

const LOADING: SessionState = { status: "loading", user: null };
const SIGNED_OUT: SessionState = { status: "unauthenticated", user: null };
const USER = {
  id: 1,
  name: "Ana",
  email: "ana@example.com",
  roles: ["administrador"],
  permissions: [],
  created_at: "2024-01-01",
};
const SIGNED_IN: SessionState = { status: "authenticated", user: USER };

// Reads whose answers the test releases (the latest, or the one it names), an event channel and
// the events' reconnection, both driven by the test.
function harness() {
  const pending: { resolve: (value: SessionState) => void; reject: () => void }[] = [];
  let deliver: (payload: SessionState) => void = () => undefined;
  let reconnected: () => void = () => undefined;
  let listens = 0;
  const state = followedState<"session">(
    () =>
      new Promise((resolve, reject) => {
        pending.push({ resolve, reject: () => reject({ name: "Error", message: "sin núcleo" }) });
      }),
    (d) => {
      listens += 1;
      deliver = d;
    },
    LOADING,
    (r) => {
      reconnected = r;
    },
  );
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  const read = (index?: number) => pending[index ?? pending.length - 1];
  return {
    state,
    answer: async (value: SessionState, index?: number) => (read(index).resolve(value), settle()),
    fail: async () => (read().reject(), settle()),
    event: (payload: SessionState) => deliver(payload),
    reconnect: () => reconnected(),
    counts: () => ({ reads: pending.length, listens }),
  };
}

describe("followed core state", () => {
  it("starts from the initial value and takes the read's answer", async () => {
    const h = harness();
    h.state.follow();
    expect(h.state.current()).toEqual(LOADING);
    await h.answer(SIGNED_OUT);
    expect(h.state.current()).toEqual(SIGNED_OUT);
  });

  it.each<[string, (h: ReturnType<typeof harness>) => void]>([
    ["an event", (h) => h.event(SIGNED_IN)],
    ["a command's answer", (h) => h.state.set(SIGNED_IN)],
  ])("keeps %s heard before the read answers over the older answer", async (_, newer) => {
    const h = harness();
    h.state.follow();
    newer(h);
    await h.answer(LOADING);
    expect(h.state.current()).toEqual(SIGNED_IN);
  });

  it("keeps following events after the read", async () => {
    const h = harness();
    h.state.follow();
    await h.answer(SIGNED_IN);
    h.event(SIGNED_OUT);
    expect(h.state.current()).toEqual(SIGNED_OUT);
  });

  it("reads and listens once however often it is followed", () => {
    const h = harness();
    h.state.follow();
    h.state.follow();
    expect(h.counts()).toEqual({ reads: 1, listens: 1 });
  });

  it("keeps the initial value when the read fails", async () => {
    const h = harness();
    h.state.follow();
    await h.fail();
    expect(h.state.current()).toEqual(LOADING);
  });

  it("tells subscribers of each change until they leave", async () => {
    const h = harness();
    const seen: SessionState[] = [];
    const leave = h.state.subscribe(() => seen.push(h.state.current()));
    h.state.follow();
    await h.answer(SIGNED_OUT);
    leave();
    h.event(SIGNED_IN);
    expect(seen).toEqual([SIGNED_OUT]);
  });

  it("waits for a heard value that it accepts, never for the initial one", async () => {
    const h = harness();
    const signedIn = h.state.heard((value) => value.status === "authenticated");
    const anything = h.state.heard();
    let settled: SessionState | null = null;
    void signedIn.then((value) => (settled = value));
    h.state.follow();
    await h.answer(SIGNED_OUT);
    expect(await anything).toEqual(SIGNED_OUT);
    expect(settled).toBeNull();
    h.event(SIGNED_IN);
    expect(await signedIn).toEqual(SIGNED_IN);
    expect(await h.state.heard()).toEqual(SIGNED_IN);
  });

  it("reads again when its events reconnect, so a change made while they could not come is seen", async () => {
    const h = harness();
    h.state.follow();
    await h.answer(SIGNED_IN);
    h.reconnect();
    await h.answer(SIGNED_OUT);
    expect(h.state.current()).toEqual(SIGNED_OUT);
    expect(h.counts().reads).toBe(2);
  });

  it.each([
    ["the earlier read answers first", [0, 1]],
    ["the later read answers first", [1, 0]],
  ])("keeps the later read's answer when %s", async (_, order) => {
    const h = harness();
    h.state.follow();
    h.reconnect();
    const answers = [SIGNED_IN, SIGNED_OUT];
    for (const index of order) await h.answer(answers[index], index);
    expect(h.state.current()).toEqual(SIGNED_OUT);
  });

  it("drops a read's answer when an event came after it was sent", async () => {
    const h = harness();
    h.state.follow();
    await h.answer(SIGNED_OUT);
    h.reconnect();
    h.event(SIGNED_IN);
    await h.answer(SIGNED_OUT);
    expect(h.state.current()).toEqual(SIGNED_IN);
  });
});
