import { createElement, Suspense } from "react";
import { renderToString } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { lazyComponent, loadAhead } from "./lazy-component";

function Greeting({ name }: { name: string }) {
  return createElement("p", null, `Hola, ${name}`);
}

function fakeChunk() {
  let loads = 0;
  const load = () => {
    loads += 1;
    return Promise.resolve({ Greeting });
  };
  return { load, loads: () => loads };
}

// What a first draw shows: the element's own output, or the fallback while it suspends.
const drawn = (element: ReturnType<typeof createElement>) =>
  renderToString(createElement(Suspense, { fallback: "esperando" }, element)).replace(
    /<!--.*?-->/g,
    "",
  );

describe("lazyComponent", () => {
  it("suspends until its chunk is in, then draws at once with its props", async () => {
    const chunk = fakeChunk();
    const Lazy = lazyComponent(chunk.load, "Greeting");
    expect(chunk.loads()).toBe(0);
    const first = drawn(createElement(Lazy, { name: "Ana" }));
    expect(first).toContain("esperando");
    expect(first).not.toContain("Hola");

    await Lazy.load();
    expect(drawn(createElement(Lazy, { name: "Ana" }))).toBe("<p>Hola, Ana</p>");
    expect(chunk.loads()).toBe(1);
  });

  it("loads ahead the chunk behind an element, once, and leaves other elements alone", async () => {
    const chunk = fakeChunk();
    const Lazy = lazyComponent(chunk.load, "Greeting");
    loadAhead(createElement(Lazy, { name: "Luis" }));
    loadAhead(createElement(Lazy, { name: "Luis" }));
    loadAhead(createElement(Greeting, { name: "Luis" }));
    loadAhead("texto");
    loadAhead(null);
    expect(chunk.loads()).toBe(1);
    await Lazy.load();
    expect(drawn(createElement(Lazy, { name: "Luis" }))).toBe("<p>Hola, Luis</p>");
  });
});
