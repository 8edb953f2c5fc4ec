// Drives the Debian chromium through the screens of a signed-in administrator and prints one
// JSON line of timings. A navigation goes through the router as a link click does; a search
// writes the address as the search box does when its wait ends. Each sample ends when the
// expected rows are in the document and a frame has been painted after them.
//
// The stock list, the stock alerts, the sales list and a sale detail wait on one answer of the
// core each (the stock alerts on the first of the server's and the one the core kept). Their cached answer is dropped before each sample (and the stock list, sales list
// and detail each visit a page or sale of their own), so every sample asks the core again. A
// wrapper around the page's `fetch` notes when each answer's body has arrived, before the app
// parses it; `answer` figures run from there to the rows painted, `navigate` figures from the
// navigation. Quick stock times a submitted add from the click to its toast on screen, first with
// the server stopped (the app still believes it is online, tries and queues), then with the
// connection forced off as the app sees it; offline, it also times an add from the core's answer
// that queued it to its "+1 en cola" painted on the stock list it goes back to. The quick sale's
// product search times a name typed into it, from the local search's ask (the end of the field's
// wait after the last key) and from the last key, to the product's option painted.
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
    serverPid: Number(value("server-pid")),
    server: value("server"),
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

// What a sample waits for: nodes matching `selector` whose text holds `text` (or is `text`, with
// `exact`); with `every`, every matching node must hold it (a search's rows); with `count`, there
// must be that many matching nodes.
function want(selector, text, more = {}) {
  return { selector, text, ...more };
}

// In the page: go to `target` through the router and wait until every one of `wants` holds, then
// for the next painted frame. Answers the milliseconds taken and, given `commands` (a command's
// name, or the names of those whose answer the rows may be drawn from), the milliseconds from the
// arrival of the last of their answers to the painted frame.
async function timedVisit(page, target, wants, commands = null) {
  const command = commands === null ? null : [commands].flat();
  const list = Array.isArray(wants) ? wants : [wants];
  const timing = await page.evaluate(
    ({ target, list, command }) =>
      new Promise((resolve, reject) => {
        const start = performance.now();
        const answered = window.__benchAnswers.length;
        const holds = ({ selector, text, exact, every, count }) => {
          const nodes = [...document.querySelectorAll(selector)];
          const has = (node) =>
            exact
              ? node.textContent?.trim() === text
              : node.textContent?.includes(text);
          if (count !== undefined && nodes.length !== count) return false;
          if (text === "") return nodes.length > 0;
          return every ? nodes.length > 0 && nodes.every(has) : nodes.some(has);
        };
        const shown = () => list.every(holds);
        const finish = () =>
          requestAnimationFrame(() =>
            setTimeout(() => {
              const painted = performance.now();
              const answer = window.__benchAnswers
                .slice(answered)
                .filter((entry) => command?.includes(entry.command))
                .at(-1);
              resolve({
                total: painted - start,
                afterAnswer: answer ? painted - answer.at : null,
              });
            }, 0),
          );
        const observer = new MutationObserver(() => {
          if (!shown()) return;
          observer.disconnect();
          clearTimeout(timer);
          finish();
        });
        const timer = setTimeout(() => {
          observer.disconnect();
          reject(new Error(`${target}: ${JSON.stringify(list)} did not show`));
        }, 60_000);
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
    { target, list, command },
  );
  if (command !== null && timing.afterAnswer === null)
    throw new Error(`${target}: no answer to ${command.join(" or ")} came`);
  return timing;
}

// Notes, before the app's scripts run, when each command is asked of the core and when its answer
// has fully arrived: the wrapper reads the body and hands the app an answer with the same text.
function watchAnswers() {
  const original = window.fetch.bind(window);
  window.__benchAnswers = [];
  window.__benchAsks = [];
  window.fetch = async (input, init) => {
    const url = typeof input === "string" ? input : input.url;
    let command = null;
    if (url.endsWith("/__tarvik/invoke") && typeof init?.body === "string") {
      try {
        command = JSON.parse(init.body).cmd ?? null;
      } catch {
        command = null;
      }
    }
    if (command !== null)
      window.__benchAsks.push({ command, at: performance.now() });
    const response = await original(input, init);
    if (command === null) return response;
    const text = await response.text();
    window.__benchAnswers.push({ command, at: performance.now() });
    return new Response(text, {
      status: response.status,
      statusText: response.statusText,
      headers: response.headers,
    });
  };
}

// Drops the app's cached reads whose key starts with `key`, so that the next visit asks the core.
// The query client is found from a rendered node up through React's own links.
async function forget(page, key) {
  await page.evaluate((key) => {
    const node =
      document.querySelector("main") ?? document.body.firstElementChild;
    const link = Object.keys(node).find((name) =>
      name.startsWith("__reactFiber$"),
    );
    for (let fiber = node[link]; fiber; fiber = fiber.return) {
      const client = fiber.memoizedProps?.client;
      if (typeof client?.removeQueries === "function") {
        client.removeQueries({ queryKey: key });
        return;
      }
    }
    throw new Error("no query client in the page");
  }, key);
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
const FIRST_CELLS = "tbody tr td:first-child";
const QUEUED = "Cambio encolado. Se aplicará al reconectar.";

// `count` values spread from 1 to `last`, first and last included (repeating when few).
function spread(count, last) {
  return Array.from({ length: count }, (_, n) =>
    count === 1 ? 1 : 1 + Math.round((n * (last - 1)) / (count - 1)),
  );
}

// Ends once the server's port no longer answers.
async function stopServer(run) {
  process.kill(run.serverPid, "SIGTERM");
  for (let tries = 0; tries < 200; tries += 1) {
    try {
      await fetch(run.server, { signal: AbortSignal.timeout(500) });
    } catch {
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error("the server did not stop");
}

// Fills quick stock with an add of 1 of `product` in the active warehouse and waits until the
// form can be sent (the current figure known).
async function fillQuickStock(page, product) {
  await page
    .getByRole("combobox")
    .filter({ hasText: "Selecciona el producto" })
    .click();
  await page.getByPlaceholder("Selecciona el producto").fill(product.name);
  await page
    .getByRole("option", { name: new RegExp(`P-${product.id}$`) })
    .click();
  await page.getByLabel("Cantidad a añadir *").fill("1");
  await page.getByTestId("current-stock").filter({ hasText: /\d/ }).waitFor();
  await page
    .getByRole("button", { name: "Añadir existencias" })
    .and(page.locator(":enabled"))
    .waitFor();
}

// In the page: press "Añadir existencias" and wait for a new toast reading `text` and the frame
// after it. Answers the milliseconds taken.
async function timedSubmit(page, text) {
  return page.evaluate(
    (text) =>
      new Promise((resolve, reject) => {
        const before = new Set(
          document.querySelectorAll("[data-sonner-toast]"),
        );
        const shown = () =>
          [...document.querySelectorAll("[data-sonner-toast]")].some(
            (toast) => !before.has(toast) && toast.textContent?.includes(text),
          );
        const button = [
          ...document.querySelectorAll("button[type=submit]"),
        ].find((node) => node.textContent?.includes("Añadir existencias"));
        if (!button) return reject(new Error("no submit button"));
        let start = 0;
        const observer = new MutationObserver(() => {
          if (!shown()) return;
          observer.disconnect();
          clearTimeout(timer);
          requestAnimationFrame(() =>
            setTimeout(() => resolve(performance.now() - start), 0),
          );
        });
        const timer = setTimeout(() => {
          observer.disconnect();
          reject(new Error(`"${text}" did not show`));
        }, 20_000);
        observer.observe(document.body, {
          childList: true,
          subtree: true,
          characterData: true,
        });
        start = performance.now();
        button.click();
      }),
    text,
  );
}

async function quickStockSamples(page, products, samples) {
  const taken = [];
  for (let n = 0; n < samples; n += 1) {
    await fillQuickStock(page, products[n % products.length]);
    taken.push(await timedSubmit(page, QUEUED));
    // The form empties once the add is taken.
    await page.getByTestId("current-stock").waitFor({ state: "detached" });
  }
  return taken;
}

// The figures of a price as the quick sale writes it: 1,25cup.
const moneyText = (value) => `${value.toFixed(2).replace(".", ",")}cup`;

// On a fresh quick sale, types the product's barcode as a scanner does (5 ms between characters,
// then Enter) and answers the milliseconds from the Enter to the frame painted after its line
// shows the product's price.
async function timedScan(page, product) {
  // Away and back through the router, as a till starts its next sale: a fresh form, without
  // reloading the page.
  await timedVisit(page, "/catalog/units", want("h1", "Unidades"));
  await timedVisit(page, "/erp/sales/quick", want("h1", "Generar venta"));
  await page.waitForFunction(
    () => document.activeElement?.getAttribute("role") === "combobox",
  );
  const painted = page.evaluate(
    ({ name, price }) =>
      new Promise((resolve, reject) => {
        let enterAt = null;
        const onKey = (event) => {
          if (event.key === "Enter" && enterAt === null)
            enterAt = performance.now();
        };
        window.addEventListener("keydown", onKey, true);
        const shown = () =>
          [...document.querySelectorAll('[data-testid="sale-line"]')].some(
            (line) =>
              line.textContent?.includes(name) &&
              line.textContent?.includes(`Precio: ${price}`),
          );
        const observer = new MutationObserver(() => {
          if (enterAt === null || !shown()) return;
          observer.disconnect();
          clearTimeout(timer);
          window.removeEventListener("keydown", onKey, true);
          requestAnimationFrame(() =>
            setTimeout(() => resolve(performance.now() - enterAt), 0),
          );
        });
        const timer = setTimeout(() => {
          observer.disconnect();
          reject(new Error(`the scan of ${name} did not show its line`));
        }, 20_000);
        observer.observe(document.body, {
          childList: true,
          subtree: true,
          characterData: true,
        });
      }),
    { name: product.name, price: moneyText(product.sale_price) },
  );
  await page.keyboard.type(product.barcode, { delay: 5 });
  await page.keyboard.press("Enter");
  return painted;
}

async function scanSamples(page, products) {
  const taken = [];
  for (const product of products) taken.push(await timedScan(page, product));
  return taken;
}

// On a fresh quick sale, types a product's name into the product search (20 ms between keys, the
// first one on the closed field, which opens the search with it) and waits for the option
// labelled with that name to be painted. Answers the milliseconds from the local search's ask (the
// field waits 300 ms after the last key before it searches) and from the last key.
async function timedPickerSearch(page, product) {
  await timedVisit(page, "/catalog/units", want("h1", "Unidades"));
  await timedVisit(page, "/erp/sales/quick", want("h1", "Generar venta"));
  await page.waitForFunction(
    () => document.activeElement?.getAttribute("role") === "combobox",
  );
  // Every key down is noted, from before the first one.
  await page.evaluate(() => {
    window.__benchKeys = [];
    window.__benchKeyNoter ??= () => window.__benchKeys.push(performance.now());
    window.addEventListener("keydown", window.__benchKeyNoter, true);
  });
  const painted = page.evaluate(
    (name) =>
      new Promise((resolve, reject) => {
        const asked = window.__benchAsks.length;
        const keys = window.__benchKeys;
        const shown = () =>
          [...document.querySelectorAll('[role="option"] span.truncate')].some(
            (label) => label.textContent === name,
          );
        const observer = new MutationObserver(() => {
          // Done typing once every key is down: a search for the name typed so far could list it.
          if (keys.length < name.length || !shown()) return;
          const lastKeyAt = keys.at(-1);
          observer.disconnect();
          clearTimeout(timer);
          requestAnimationFrame(() =>
            setTimeout(() => {
              const painted = performance.now();
              const ask = window.__benchAsks
                .slice(asked)
                .find(
                  (entry) =>
                    entry.command === "products.list" && entry.at >= lastKeyAt,
                );
              if (!ask) reject(new Error(`no local search for ${name}`));
              else
                resolve({
                  search: painted - ask.at,
                  typed: painted - lastKeyAt,
                });
            }, 0),
          );
        });
        const timer = setTimeout(() => {
          observer.disconnect();
          const field = document.querySelector("[role=dialog] input");
          const options = [...document.querySelectorAll('[role="option"]')]
            .slice(0, 3)
            .map((option) => option.textContent);
          reject(
            new Error(
              `the search for ${name} did not show its option (searched: ${JSON.stringify(field?.value)}, options: ${JSON.stringify(options)}, keys: ${keys.length})`,
            ),
          );
        }, 20_000);
        observer.observe(document.body, {
          childList: true,
          subtree: true,
          characterData: true,
        });
      }),
    product.name,
  );
  await page.keyboard.type(product.name, { delay: 20 });
  return painted;
}

async function pickerSearchSamples(page, products) {
  const search = [];
  const typed = [];
  for (const product of products) {
    const timing = await timedPickerSearch(page, product);
    search.push(timing.search);
    typed.push(timing.typed);
  }
  return { search, typed };
}

// Offline, on the stock list's page `at`, then quick stock: an add of 1 of `product`, and back on
// the list as soon as its queued toast shows. Answers the milliseconds from the core's answer that
// queued the add to its row painted with "+1 en cola".
async function timedQueuedAdd(page, product, at) {
  const list = `/inventory?page=${at}`;
  await timedVisit(
    page,
    list,
    want(FIRST_CELLS, product.name, { exact: true }),
  );
  await timedVisit(page, "/inventory/quick-stock", want("h1", "Existencias"));
  await fillQuickStock(page, product);
  return page.evaluate(
    ({ name, list, queued }) =>
      new Promise((resolve, reject) => {
        const answered = window.__benchAnswers.length;
        const toasts = new Set(
          document.querySelectorAll("[data-sonner-toast]"),
        );
        const toastShown = () =>
          [...document.querySelectorAll("[data-sonner-toast]")].some(
            (toast) =>
              !toasts.has(toast) && toast.textContent?.includes(queued),
          );
        const badgeShown = () =>
          [...document.querySelectorAll("tbody tr")].some(
            (row) =>
              row.querySelector("td")?.textContent?.trim() === name &&
              row.textContent?.includes("+1 en cola"),
          );
        const button = [
          ...document.querySelectorAll("button[type=submit]"),
        ].find((node) => node.textContent?.includes("Añadir existencias"));
        if (!button) return reject(new Error("no submit button"));
        let back = false;
        const observer = new MutationObserver(() => {
          if (!back) {
            if (!toastShown()) return;
            back = true;
            window.history.pushState({}, "", list);
            window.dispatchEvent(
              new PopStateEvent("popstate", { state: window.history.state }),
            );
            return;
          }
          if (!badgeShown()) return;
          observer.disconnect();
          clearTimeout(timer);
          requestAnimationFrame(() =>
            setTimeout(() => {
              const painted = performance.now();
              const answer = window.__benchAnswers
                .slice(answered)
                .find((entry) => entry.command === "ops.writeOrQueue");
              if (!answer)
                reject(new Error(`the add of ${name} was not answered`));
              else resolve({ queued: painted - answer.at });
            }, 0),
          );
        });
        const timer = setTimeout(() => {
          observer.disconnect();
          reject(new Error(`"+1 en cola" did not show for ${name}`));
        }, 20_000);
        observer.observe(document.body, {
          childList: true,
          subtree: true,
          characterData: true,
        });
        button.click();
      }),
    { name: product.name, list, queued: QUEUED },
  );
}

async function queuedAddSamples(page, products, at) {
  const queued = [];
  for (const product of products)
    queued.push((await timedQueuedAdd(page, product, at)).queued);
  return queued;
}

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
    await page.addInitScript(watchAnswers);
    await page.goto(run.launch);
    await page.getByLabel("Correo electrónico").fill(run.email);
    await page.getByLabel("Contraseña").fill(run.password);
    await page.getByRole("button", { name: "Iniciar sesión" }).click();
    await page.waitForURL((url) => !url.pathname.startsWith("/login"));
    await invoke(page, "sync.now");
    await waitForSync(page);
    const warehouse = (
      await invoke(page, "warehouses.list", { q: "Bench A", perPage: 1 })
    ).rows[0];
    await invoke(page, "activeWarehouse.set", { id: warehouse.id });
    const stockPage = (at, perPage = 1) =>
      invoke(page, "stock.list", {
        warehouseId: warehouse.id,
        page: at,
        perPage,
      });
    // Choosing the warehouse starts a pull of its stock unless one ran moments ago.
    for (let tries = 0; (await stockPage(1)).total < run.products; tries += 1) {
      if (tries === 3) throw new Error("the stock was not pulled");
      await invoke(page, "sync.now");
      await new Promise((resolve) => setTimeout(resolve, 500));
      await waitForSync(page);
    }
    const listed = await invoke(page, "products.list", { perPage: 1 });
    if (listed.total < run.products)
      throw new Error(`only ${listed.total} products cached`);
    const stockRows = (await stockPage(1)).total;
    const pick = `Producto ${Math.ceil(run.products / 2)}`;
    const product = (
      await invoke(page, "products.list", { q: pick, perPage: 1 })
    ).rows[0];
    const me = (await invoke(page, "session.get")).user;
    const belowMinimum = (
      await invoke(page, "metrics.inventory", { warehouseId: warehouse.id })
    ).stock_bajo.length;
    if (belowMinimum === 0) throw new Error("no product below its minimum");
    const salesFirst = await invoke(page, "sales.list", {});
    const salesPages = salesFirst.meta?.last_page ?? 1;
    if (salesFirst.data.length === 0) throw new Error("no sales on the server");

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
      wants: want("h1", product.name),
    };

    // The screens that wait on one answer: per sample, the cached reads to drop, the command
    // answered and where to go with what to wait for. Each sample of the stock list, the sales
    // list and the detail goes to a page or sale of its own.
    const stockPages = spread(run.samples, Math.ceil(stockRows / 50));
    const salePages = spread(run.samples, salesPages);
    const saleIds = [];
    for (const at of spread(run.samples, salesPages)) {
      const rows = (await invoke(page, "sales.list", { page: at })).data;
      saleIds.push(rows[saleIds.length % rows.length].id);
    }
    const answered = {
      stock_list: {
        forget: ["local", "stock.list"],
        command: "stock.list",
        async visit(n) {
          const at = stockPages[n];
          const first = (await stockPage(at, 50)).rows[0];
          const name = first.product?.name ?? `#${first.product_id}`;
          return [
            `/inventory?page=${at}`,
            want(FIRST_CELLS, name, { exact: true }),
          ];
        },
      },
      stock_alerts: {
        // Dropping the read drops the core's kept answer read under it too; the rows are drawn
        // from whichever answer comes first.
        forget: ["server", "metrics.inventory"],
        command: ["metrics.inventory", "answers.kept"],
        async visit() {
          return [
            "/inventory/stock-alerts",
            // The table draws only the rows in sight; the figure above it counts them all.
            [
              want("tbody tr[data-row]", ""),
              want(".tabular-nums", String(belowMinimum), { exact: true }),
            ],
          ];
        },
      },
      sales_list: {
        forget: ["server", "sales.list"],
        command: "sales.list",
        async visit(n) {
          const at = salePages[n];
          const first = (await invoke(page, "sales.list", { page: at }))
            .data[0];
          return [
            at === 1 ? "/erp/sales" : `/erp/sales?page=${at}`,
            want(FIRST_CELLS, first.code, { exact: true }),
          ];
        },
      },
      sale_detail: {
        forget: ["server", "sales.get"],
        command: "sales.get",
        async visit(n) {
          const sale = await invoke(page, "sales.get", { id: saleIds[n] });
          return [
            `/erp/sales/orders/${sale.id}`,
            [
              want("h1", sale.code, { exact: true }),
              want(ROWS, "", { count: sale.lines.length }),
            ],
          ];
        },
      },
    };

    const screens = {};
    const order = Object.keys(lists);
    for (const name of order) screens[name] = { navigate: [], search: [] };
    screens.product_detail = { navigate: [] };
    for (const name of Object.keys(answered))
      screens[name] = { navigate: [], answer: [] };

    const sampleAnswered = async (name, n) => {
      const screen = answered[name];
      const [path, wants] = await screen.visit(n);
      await forget(page, screen.forget);
      return timedVisit(page, path, wants, screen.command);
    };

    // Warm up once, then alternate screens so each navigation really changes the screen.
    for (const name of order)
      await timedVisit(page, lists[name].path, want(ROWS, lists[name].row));
    await timedVisit(page, detail.path, detail.wants);
    for (const name of Object.keys(answered))
      await sampleAnswered(name, run.samples - 1);
    for (let n = 0; n < run.samples; n += 1) {
      for (const name of order) {
        const list = lists[name];
        screens[name].navigate.push(
          (await timedVisit(page, list.path, want(ROWS, list.row))).total,
        );
        const [q, row] = list.searches[n % list.searches.length];
        const search = `${list.path}?q=${encodeURIComponent(q)}`;
        screens[name].search.push(
          (await timedVisit(page, search, want(ROWS, row, { every: true })))
            .total,
        );
      }
      screens.product_detail.navigate.push(
        (await timedVisit(page, detail.path, detail.wants)).total,
      );
      for (const name of Object.keys(answered)) {
        const timing = await sampleAnswered(name, n);
        screens[name].navigate.push(timing.total);
        screens[name].answer.push(timing.afterAnswer);
      }
    }

    // Scans at the till, online then with the connection forced off: products spread over the
    // catalogue, each found by its barcode in the local cache.
    const scanned = [];
    for (const at of spread(2 * run.samples + 1, listed.total)) {
      const product = (
        await invoke(page, "products.list", { page: at, perPage: 1 })
      ).rows[0];
      if (!product.barcode) throw new Error(`${product.name} has no barcode`);
      scanned.push(product);
    }
    await timedScan(page, scanned[0]);
    screens.quick_sale_scan = {
      scan: await scanSamples(page, scanned.slice(1, run.samples + 1)),
    };
    // The same products searched by name: the local answer comes first, online or not.
    await timedPickerSearch(page, scanned[0]);
    screens.quick_sale_search = await pickerSearchSamples(
      page,
      scanned.slice(1, run.samples + 1),
    );
    await invoke(page, "connection.force", { online: false });
    screens.quick_sale_scan_offline = {
      scan: await scanSamples(page, scanned.slice(run.samples + 1)),
    };
    screens.quick_sale_search_offline = await pickerSearchSamples(
      page,
      scanned.slice(run.samples + 1),
    );
    await invoke(page, "connection.force", { online: null });

    // Quick stock without the server, then without a connection. Each add goes to a product of
    // its own, so no add waits on another one's figure.
    const quickProducts = (
      await invoke(page, "products.list", {
        q: `Producto ${run.products}`,
        perPage: 1,
      })
    ).rows;
    for (let n = 1; quickProducts.length < 2 * run.samples + 2; n += 1) {
      const named = (
        await invoke(page, "products.list", { q: `Producto ${n}`, perPage: 1 })
      ).rows[0];
      if (named && named.name === `Producto ${n}`) quickProducts.push(named);
    }
    await timedVisit(page, "/inventory/quick-stock", want("h1", "Existencias"));
    await stopServer(run);
    const withoutServer = quickProducts.slice(0, run.samples + 1);
    const withoutConnection = quickProducts.slice(run.samples + 1);
    await quickStockSamples(page, withoutServer.slice(0, 1), 1);
    screens.quick_stock_no_server = {
      submit: await quickStockSamples(
        page,
        withoutServer.slice(1),
        run.samples,
      ),
    };
    await invoke(page, "connection.force", { online: false });
    await quickStockSamples(page, withoutConnection.slice(0, 1), 1);
    screens.quick_stock_offline = {
      submit: await quickStockSamples(
        page,
        withoutConnection.slice(1),
        run.samples,
      ),
    };

    // Still offline: adds to products of one page of the stock list, away from the names the
    // adds above went to, each of them waiting on nothing else in the queue.
    const queuedAt = Math.max(2, Math.ceil(stockRows / 100));
    const queuedProducts = (await stockPage(queuedAt, 50)).rows
      .filter((row) => row.pending === null && row.product)
      .map((row) => ({ id: row.product_id, name: row.product.name }));
    if (queuedProducts.length < run.samples + 1)
      throw new Error(
        `only ${queuedProducts.length} products to queue adds to`,
      );
    await timedQueuedAdd(page, queuedProducts[0], queuedAt);
    screens.queued_add_offline = {
      queued: await queuedAddSamples(
        page,
        queuedProducts.slice(1, run.samples + 1),
        queuedAt,
      ),
    };

    const figures = {};
    for (const [name, samples] of Object.entries(screens)) {
      const entry = {};
      const kinds = [
        "navigate",
        "search",
        "answer",
        "submit",
        "scan",
        "queued",
      ];
      for (const kind of [...kinds, "typed"]) {
        if (!samples[kind]) continue;
        entry[`${kind}_p50_ms`] = p50(samples[kind]);
        entry[`${kind}_p95_ms`] = p95(samples[kind]);
      }
      // The picker's typed_* figures hold the field's 300 ms wait; they are not the screen's own.
      entry.p95_ms = Math.max(
        ...Object.entries(entry)
          .filter(
            ([key]) => key.endsWith("_p95_ms") && !key.startsWith("typed_"),
          )
          .map(([, value]) => value),
      );
      figures[name] = entry;
    }
    const max = Math.max(
      ...Object.values(figures).map((entry) => entry.p95_ms),
    );
    console.log(
      JSON.stringify({
        products: listed.total,
        stock_rows: stockRows,
        below_minimum: belowMinimum,
        sales: salesFirst.meta?.total ?? null,
        samples: run.samples,
        screens: figures,
        max_p95_ms: max,
        scan_to_line_p95_ms: Math.max(
          figures.quick_sale_scan.scan_p95_ms,
          figures.quick_sale_scan_offline.scan_p95_ms,
        ),
        picker_search_p95_ms: Math.max(
          figures.quick_sale_search.search_p95_ms,
          figures.quick_sale_search_offline.search_p95_ms,
        ),
        queued_add_visible_p95_ms: figures.queued_add_offline.queued_p95_ms,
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
