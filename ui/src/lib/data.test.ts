import { QueryClient } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CoreEvents } from "./contract";
import { localKey, searchReads, serverKey, staleOnTableNews, type SearchRead } from "./data";

const coreListeners = vi.hoisted(() => new Map<string, (payload: unknown) => void>());

vi.mock("./transport", () => ({
  invoke: vi.fn(),
  onCoreEvent: (name: string, listener: (payload: unknown) => void) => {
    coreListeners.set(name, listener);
    return () => coreListeners.delete(name);
  },
  onEventsConnected: () => () => undefined,
}));

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

// A search whose answers the test gives, text by text, in the order it chooses.
function heldSearch() {
  const held = new Map<
    string,
    { first: (options: string[]) => void; more: (options: string[]) => void }
  >();
  const search: SearchRead<string[]> = (text, more) => {
    const first = deferred<string[]>();
    held.set(text, { first: first.resolve, more: more ?? (() => undefined) });
    return first.promise;
  };
  return { search, held: (text: string) => held.get(text)! };
}

describe("a search", () => {
  // What the picker shows for `text`: the fuller answer once it came, else the first.
  function shown(client: QueryClient, search: SearchRead<string[]>, text: string) {
    const reads = searchReads(client, search, text);
    const fuller = client.getQueryData<{ answer: string[] } | null>(reads.fullerKey);
    return fuller?.answer ?? client.getQueryData<string[]>(reads.first.queryKey);
  }

  const settle = () => new Promise((done) => setTimeout(done, 0));

  it.each([
    {
      order: "the older text's answers after the newer's",
      steps: ["azu first", "azu more", "az first", "az more"],
    },
    {
      order: "the older text's answers first",
      steps: ["az first", "az more", "azu first", "azu more"],
    },
    // The server's merged answer can come before the local answer has been stored.
    {
      order: "the fuller answer before the first",
      steps: ["az first", "azu more", "azu first", "az more"],
    },
  ])("shows the newest text's fullest answer: $order", async ({ steps }) => {
    const client = new QueryClient();
    const { search, held } = heldSearch();
    void client.fetchQuery(searchReads(client, search, "az").first);
    void client.fetchQuery(searchReads(client, search, "azu").first);
    await settle();
    const answers: Record<string, string[]> = {
      "az first": ["Azafrán", "Azúcar"],
      "az more": ["Azafrán", "Azúcar", "Azul añil"],
      "azu first": ["Azúcar"],
      "azu more": ["Azúcar", "Azúcar moreno"],
    };
    for (const step of steps) {
      const [text, which] = step.split(" ") as [string, "first" | "more"];
      held(text)[which](answers[step]);
      await settle();
    }
    expect(shown(client, search, "azu")).toEqual(["Azúcar", "Azúcar moreno"]);
    expect(shown(client, search, "az")).toEqual(["Azafrán", "Azúcar", "Azul añil"]);
  });

  it("asked again, drops the fuller answer of the last time until its own comes", async () => {
    const client = new QueryClient();
    const { search, held } = heldSearch();
    const reads = searchReads(client, search, "café");
    void client.fetchQuery(reads.first);
    await settle();
    held("café").first(["Café"]);
    held("café").more(["Café", "Café molido"]);
    await settle();
    void client.refetchQueries({ queryKey: reads.first.queryKey });
    await settle();
    expect(shown(client, search, "café")).toEqual(["Café"]);
  });
});

describe("news of the core", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const READS = [
    localKey("users.get", { id: 1 }),
    localKey("users.list", { page: 1 }),
    localKey("warehouses.get", { id: 2 }),
    localKey("stock.list", { warehouseId: 2 }),
    serverKey("users.fetch", { id: 1 }),
  ];

  it.each([
    { tables: ["users"], stale: ["users.get", "users.list"] },
    { tables: ["outbox"], stale: ["stock.list"] },
    { tables: ["warehouses", "users"], stale: ["users.get", "users.list", "warehouses.get"] },
    { tables: ["units"], stale: [] },
  ] as const)("$tables makes exactly the local reads of them stale", ({ tables, stale }) => {
    const client = new QueryClient();
    for (const key of READS) client.setQueryData(key, {});
    const stop = staleOnTableNews(client);
    const news: CoreEvents["changed"] = { tables: [...tables] };
    coreListeners.get("changed")?.(news);
    const staleReads = READS.filter((key) => client.getQueryState(key)?.isInvalidated);
    expect(staleReads.map((key) => key[1])).toEqual(stale);
    stop();
    expect(coreListeners.has("changed")).toBe(false);
  });
});
