import { afterEach, describe, expect, it, vi } from "vitest";

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

const ANSWER = JSON.stringify({ ok: true, result: { rows: [1, 2, 3] } });

// The window's bridge cannot end a message it has sent; the browser's fetch ends its request.
const transports = {
  window: (reply: Promise<string>) => {
    vi.stubGlobal("window", {
      webkit: { messageHandlers: { tarvik: { postMessage: () => reply } } },
      addEventListener: () => undefined,
    });
  },
  browser: (reply: Promise<string>) => {
    vi.stubGlobal("window", {});
    vi.stubGlobal(
      "EventSource",
      class {
        addEventListener() {}
      },
    );
    vi.stubGlobal("fetch", (_: string, init: RequestInit) =>
      Promise.race([
        reply.then((text) => new Response(text)),
        new Promise((_, reject) =>
          init.signal?.addEventListener("abort", () => reject(init.signal?.reason)),
        ),
      ]),
    );
  },
};

describe("a read whose reader has gone", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  it.each(Object.keys(transports) as (keyof typeof transports)[])(
    "%s: the answer coming after the abort is not handed over",
    async (name) => {
      const reply = deferred<string>();
      transports[name](reply.promise);
      const { invokeUntil } = await import("./transport");
      const reader = new AbortController();
      const read = invokeUntil(reader.signal, "sales.list", { page: 1 });
      reader.abort();
      reply.resolve(ANSWER);
      await expect(read).rejects.toMatchObject({ name: "Error" });
    },
  );

  it("an answer before the abort is handed over", async () => {
    transports.window(Promise.resolve(ANSWER));
    const { invokeUntil } = await import("./transport");
    const read = invokeUntil(new AbortController().signal, "sales.list", { page: 1 });
    await expect(read).resolves.toEqual({ rows: [1, 2, 3] });
  });
});
