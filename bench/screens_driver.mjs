// Drives the Debian chromium through the screens of a signed-in administrator and prints one
// JSON line of timings. A navigation goes through the router as a link click does; a search
// writes the address as the search box does when its wait ends. Each sample ends when the
// expected rows are in the document and a frame has been painted after them.
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const { chromium } = createRequire(path.join(root, "ui", "package.json"))(
  "playwright-core",
);

function options() {
  const args = process.argv.slice(2);
  const value = (name) => {
    const at = args.indexOf(`--${name}`);
    if (at < 0 || at + 1 >= args.length) throw new Error(`missing --${name}`);
    return args[at + 1];
  };
  return {
    launch: value("launch"),
    email: value("email"),
    password: value("password"),
    products: Number(value("products")),
    samples: Number(value("samples")),
  };
}

function p50(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return Math.round(sorted[Math.floor((sorted.length - 1) / 2)] * 10) / 10;
}

function p95(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return (
    Math.round(
      sorted[Math.min(sorted.length - 1, Math.ceil(sorted.length * 0.95) - 1)] *
        10,
    ) / 10
  );
}

// In the page: go to `target` through the router and wait until a `selector` node holds `text`
// (with `every`, until every one does: a search's rows), then for the next painted frame.
// Answers the milliseconds taken.
async function timedVisit(page, target, selector, text, every = false) {
  return page.evaluate(
    ({ target, selector, text, every }) =>
      new Promise((resolve, reject) => {
        const start = performance.now();
        const shown = () =>
          [...document.querySelectorAll(selector)].some((node) =>
            node.textContent?.includes(text),
          );
        const finish = () =>
          requestAnimationFrame(() =>
            setTimeout(() => resolve(performance.now() - start), 0),
          );
        const observer = new MutationObserver(() => {
          if (!shown()) return;
          observer.disconnect();
          clearTimeout(timer);
          finish();
        });
        const timer = setTimeout(() => {
          observer.disconnect();
          reject(new Error(`${target}: "${text}" did not show`));
        }, 20_000);
        observer.observe(document.body, {
          childList: true,
          subtree: true,
          characterData: true,
        });
        window.history.pushState({}, "", target);
        window.dispatchEvent(
          new PopStateEvent("popstate", { state: window.history.state }),
        );
        if (shown()) {
          observer.disconnect();
          clearTimeout(timer);
          finish();
        }
      }),
    { target, selector, text, every },
  );
}

async function invoke(page, cmd, args = {}) {
  return page.evaluate(
    async ({ cmd, args }) => {
      const answer = await fetch("/__tarvik/invoke", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ cmd, args }),
      });
      const reply = await answer.json();
      if (!reply.ok) throw new Error(`${cmd}: ${reply.error.message}`);
      return reply.result;
    },
    { cmd, args },
  );
}

async function waitForSync(page) {
  for (;;) {
    const state = await invoke(page, "sync.get");
    if (state.status !== "syncing" && state.lastSyncAt !== null) return state;
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

const ROWS = "tbody tr";

async function main() {
  const run = options();
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
    ],
  });
  try {
    const page = await browser.newPage({
      viewport: { width: 1280, height: 800 },
      locale: "es-ES",
    });
    await page.goto(run.launch);
    await page.getByLabel("Correo electrónico").fill(run.email);
    await page.getByLabel("Contraseña").fill(run.password);
    await page.getByRole("button", { name: "Iniciar sesión" }).click();
    await page.waitForURL((url) => !url.pathname.startsWith("/login"));
    await invoke(page, "sync.now");
    await waitForSync(page);
    const warehouse = (await invoke(page, "warehouses.list", { perPage: 1 }))
      .rows[0];
    await invoke(page, "activeWarehouse.set", { id: warehouse.id });
    await waitForSync(page);
    const listed = await invoke(page, "products.list", { perPage: 1 });
    if (listed.total < run.products)
      throw new Error(`only ${listed.total} products cached`);
    const stock = await invoke(page, "stock.list", {
      warehouseId: warehouse.id,
      perPage: 1,
    });
    if (stock.total < run.products)
      throw new Error(`only ${stock.total} stock rows cached`);
    const pick = `Producto ${Math.ceil(run.products / 2)}`;
    const product = (
      await invoke(page, "products.list", { q: pick, perPage: 1 })
    ).rows[0];
    const me = (await invoke(page, "session.get")).user;

    // Each list: where it lives, a row it shows unsearched, and searches with a row each shows.
    const lists = {
      units: {
        path: "/catalog/units",
        row: "caja 12",
        searches: [
          ["paquete", "paquete 6"],
          ["caja", "caja 12"],
        ],
      },
      warehouses: {
        path: "/warehouses",
        row: "Bench A",
        searches: [
          ["Bench B", "Bench B"],
          ["Bench C", "Bench C"],
        ],
      },
      products: {
        path: "/products",
        row: "Producto 1",
        searches: [
          [pick, pick],
          [`Producto ${run.products}`, `Producto ${run.products}`],
          ["777", "777"],
        ],
      },
      users: {
        path: "/users",
        row: me.name,
        searches: [
          [me.email, me.email],
          ["Bench", me.name],
        ],
      },
    };
    const detail = {
      path: `/products/${product.id}`,
      selector: "h1",
      text: product.name,
    };

    const screens = {};
    const order = Object.keys(lists);
    for (const name of order) screens[name] = { navigate: [], search: [] };
    screens.product_detail = { navigate: [] };

    // Warm up once, then alternate screens so each navigation really changes the screen.
    for (const name of order)
      await timedVisit(page, lists[name].path, ROWS, lists[name].row);
    await timedVisit(page, detail.path, detail.selector, detail.text);
    for (let n = 0; n < run.samples; n += 1) {
      for (const name of order) {
        const list = lists[name];
        screens[name].navigate.push(
          await timedVisit(page, list.path, ROWS, list.row),
        );
        const [q, row] = list.searches[n % list.searches.length];
        const search = `${list.path}?q=${encodeURIComponent(q)}`;
        screens[name].search.push(
          await timedVisit(page, search, ROWS, row, true),
        );
      }
      screens.product_detail.navigate.push(
        await timedVisit(page, detail.path, detail.selector, detail.text),
      );
    }

    const figures = {};
    for (const [name, samples] of Object.entries(screens)) {
      const navigate = p95(samples.navigate);
      const entry = {
        navigate_p50_ms: p50(samples.navigate),
        navigate_p95_ms: navigate,
      };
      if (samples.search) {
        entry.search_p50_ms = p50(samples.search);
        entry.search_p95_ms = p95(samples.search);
      }
      entry.p95_ms = Math.max(navigate, entry.search_p95_ms ?? 0);
      figures[name] = entry;
    }
    const max = Math.max(
      ...Object.values(figures).map((entry) => entry.p95_ms),
    );
    console.log(
      JSON.stringify({
        products: listed.total,
        samples: run.samples,
        screens: figures,
        max_p95_ms: max,
      }),
    );
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(`screens: ${error.message}`);
  process.exit(1);
});
