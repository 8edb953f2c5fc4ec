// Starts the real pieces for one test: tarvik-server on an ephemeral loopback port with its test
// hooks, tarvik-wms in browser mode with a fresh configuration folder, and the Debian chromium
// with an empty profile.
import { test as base, chromium, expect, type BrowserContext, type Page } from "@playwright/test";
import { spawn, type ChildProcess } from "node:child_process";
import { createWriteStream, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";

export const ROOT = path.resolve(__dirname, "..");
export const BUILD_DIR = path.resolve(ROOT, process.env.TARVIK_BUILD_DIR ?? "build");
export const ARTIFACTS = path.join(BUILD_DIR, "e2e-artifacts");

const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

interface Started {
  child: ChildProcess;
  firstLine: string;
}

// Runs a program and waits for its first stdout line, which carries its address.
export function startProgram(
  name: string,
  program: string,
  args: string[],
  env: NodeJS.ProcessEnv,
  logFile: string,
): Promise<Started> {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, {
      env,
      stdio: ["ignore", "pipe", "pipe"],
    });
    const log = createWriteStream(logFile);
    child.stderr?.pipe(log);
    let buffered = "";
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`${name} printed no address within 20 s`));
    }, 20_000);
    child.once("error", (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`${name} exited with ${code} before printing its address`));
    });
    const onData = (chunk: Buffer) => {
      buffered += chunk.toString();
      const newline = buffered.indexOf("\n");
      if (newline < 0) return;
      clearTimeout(timer);
      child.stdout?.off("data", onData);
      child.removeAllListeners("exit");
      child.stdout?.pipe(log);
      resolve({ child, firstLine: buffered.slice(0, newline).trim() });
    };
    child.stdout?.on("data", onData);
  });
}

function stopProgram(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const force = setTimeout(() => child.kill("SIGKILL"), 5_000);
    child.once("exit", () => {
      clearTimeout(force);
      resolve();
    });
    child.kill("SIGTERM");
  });
}

function addressAfter(prefix: string, line: string): string {
  if (!line.startsWith(prefix)) throw new Error(`unexpected first line: ${line}`);
  return line.slice(prefix.length).trim();
}

export interface Tarvik {
  serverUrl: string;
  apiUrl: string;
  launchUrl: string;
  appOrigin: string;
  configDir: string;
  logs: string;
  // Ends the browser-mode host, leaving its configuration folder for another run.
  stopHost: () => Promise<void>;
  // A fault the server answers to the next matching requests.
  fault: (fault: Record<string, unknown>) => Promise<void>;
  // Takes back every fault still waiting.
  clearFaults: () => Promise<void>;
  // Another device of the company: a second browser-mode host with its own configuration
  // folder against the same server, in a browser of its own (the hosts' session cookies share
  // the loopback address). Ends with the test.
  anotherClient: () => Promise<Page>;
}

function openBrowser(profile: string, baseURL: string): Promise<BrowserContext> {
  return chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1280, height: 800 },
    locale: "es-ES",
    baseURL,
  });
}

export const test = base.extend<{
  // More arguments for tarvik-server, such as "--demo" for the seeded business.
  serverArgs: string[];
  tarvik: Tarvik;
  context: BrowserContext;
  page: Page;
}>({
  serverArgs: [[], { option: true }],

  tarvik: async ({ serverArgs }, use, testInfo) => {
    const scratch = mkdtempSync(path.join(os.tmpdir(), "tarvik-e2e-"));
    const logs = path.join(ARTIFACTS, "logs", testInfo.titlePath.join(" ").replace(/[^\w]+/g, "-"));
    mkdirSync(logs, { recursive: true });
    const server = await startProgram(
      "tarvik-server",
      path.join(BUILD_DIR, "server", "tarvik-server"),
      ["--port", "0", "--test-hooks", "--data", path.join(scratch, "server"), ...serverArgs],
      process.env,
      path.join(logs, "server.log"),
    );
    const serverUrl = addressAfter("tarvik-server listening on", server.firstLine);
    const apiUrl = `${serverUrl}/api/v1`;
    const configDir = path.join(scratch, "config");
    const startHost = (config: string, log: string) =>
      startProgram(
        "tarvik-wms",
        path.join(BUILD_DIR, "host", "tarvik-wms"),
        ["--browser", "--test-hooks"],
        { ...process.env, TARVIK_CONFIG_DIR: config, TARVIK_API_URL: apiUrl },
        path.join(logs, log),
      );
    let host: Started | undefined;
    const others: Started[] = [];
    const browsers: BrowserContext[] = [];
    try {
      host = await startHost(configDir, "host.log");
      const launchUrl = addressAfter("tarvik-wms browser mode:", host.firstLine);
      const running = host.child;
      await use({
        serverUrl,
        apiUrl,
        launchUrl,
        appOrigin: new URL(launchUrl).origin,
        configDir,
        logs,
        stopHost: () => stopProgram(running),
        fault: async (fault) => {
          const answer = await fetch(`${serverUrl}/__test/faults`, {
            method: "POST",
            headers: { "Content-Type": "application/json" },
            body: JSON.stringify(fault),
          });
          expect(answer.status).toBe(201);
        },
        clearFaults: async () => {
          const answer = await fetch(`${serverUrl}/__test/faults`, { method: "DELETE" });
          expect(answer.status).toBe(204);
        },
        anotherClient: async () => {
          const n = others.length + 2;
          const other = await startHost(path.join(scratch, `config-${n}`), `host-${n}.log`);
          others.push(other);
          const launch = addressAfter("tarvik-wms browser mode:", other.firstLine);
          const context = await openBrowser(path.join(scratch, `chromium-${n}`), launch);
          browsers.push(context);
          const page = context.pages()[0] ?? (await context.newPage());
          await page.goto(launch);
          return page;
        },
      });
    } finally {
      for (const browser of browsers) await browser.close();
      for (const other of others) await stopProgram(other.child);
      if (host) await stopProgram(host.child);
      await stopProgram(server.child);
      rmSync(scratch, { recursive: true, force: true });
    }
  },

  context: async ({ tarvik }, use) => {
    const profile = mkdtempSync(path.join(os.tmpdir(), "tarvik-chromium-"));
    const context = await openBrowser(profile, tarvik.appOrigin);
    try {
      await use(context);
    } finally {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    }
  },

  page: async ({ context, tarvik }, use) => {
    const page = context.pages()[0] ?? (await context.newPage());
    await page.goto(tarvik.launchUrl);
    await use(page);
  },
});

export { expect };

// Calls a core command from the page, with the page's own cookie, as the view itself would.
export async function invokeCore(page: Page, cmd: string, args: Record<string, unknown> = {}) {
  return page.evaluate(
    async ({ cmd, args }) => {
      const answer = await fetch("/__tarvik/invoke", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ cmd, args }),
      });
      return answer.json();
    },
    { cmd, args },
  );
}

// A write through the core as a screen makes it online, which must be sent at once: the reply's
// `result` is the server's answer, as a direct send gives it.
export async function sendNow(page: Page, operation: Record<string, unknown>) {
  const reply = await invokeCore(page, "ops.writeOrQueue", { ...operation, online: true });
  if (!reply.ok) return reply;
  expect(reply.result.queued, "sent, not queued").toBe(false);
  return { ok: true, result: reply.result.result };
}

// A write through the core as a screen makes it offline: it waits in the queue.
export async function queueWrite(page: Page, operation: Record<string, unknown>) {
  return invokeCore(page, "ops.writeOrQueue", { ...operation, online: false });
}

export async function forceOnline(page: Page, online: boolean | null) {
  const reply = await invokeCore(page, "connection.force", { online });
  expect(reply.ok).toBe(true);
}

export interface Account {
  empresa: string;
  name: string;
  email: string;
  password: string;
}

let accounts = 0;

export function newAccount(): Account {
  accounts += 1;
  return {
    empresa: "Bodega La Habana",
    name: "Ana María López",
    email: `ana${accounts}@example.com`,
    password: "secreto123",
  };
}

export async function registerBusiness(page: Page, account: Account) {
  await page.goto("/register");
  await page.getByLabel("Nombre del negocio").fill(account.empresa);
  await page.getByLabel("Tu nombre").fill(account.name);
  await page.getByLabel("Correo electrónico").fill(account.email);
  await page.getByLabel("Contraseña", { exact: true }).fill(account.password);
  await page.getByLabel("Repite la contraseña").fill(account.password);
  await page.getByRole("button", { name: "Crear negocio" }).click();
  await expect(page.getByRole("heading", { name: `Hola, ${account.name}` })).toBeVisible();
}

// An entry of the sidebar: the home screen's area grid repeats the same labels.
export function sidebarLink(page: Page, name: string) {
  return page.getByRole("complementary").getByRole("link", { name, exact: true });
}

export async function signIn(page: Page, email: string, password: string) {
  await page.getByLabel("Correo electrónico").fill(email);
  await page.getByLabel("Contraseña").fill(password);
  await page.getByRole("button", { name: "Iniciar sesión" }).click();
}

export async function signOut(page: Page) {
  await page.getByRole("button", { name: "Cuenta" }).click();
  await page.getByRole("menuitem", { name: "Cerrar sesión" }).click();
  // With operations still waiting the program warns first; the tests sign out all the same.
  const confirm = page.getByRole("alertdialog").getByRole("button", { name: "Cerrar sesión" });
  await Promise.race([page.waitForURL(/\/login$/), confirm.waitFor()]);
  if (await confirm.isVisible()) await confirm.click();
  await expect(page).toHaveURL(/\/login$/);
}

// The window sizes that bound the desktop window.
export const SCREEN_SIZES = [
  { width: 1280, height: 800 },
  { width: 900, height: 600 },
];

// Pictures of what the page shows in both palettes at both sizes, under
// e2e-artifacts/screens/NAME-PALETTE-WxH.png; the window is left at the smaller size.
export async function shootScreens(page: Page, name: string) {
  for (const palette of ["light", "dark"] as const) {
    await page.emulateMedia({ colorScheme: palette });
    await expect(page.locator("html")).toHaveClass(new RegExp(`\\b${palette}\\b`));
    // Colours fade between palettes; the picture waits for the fade to end.
    await page.waitForTimeout(400);
    for (const size of SCREEN_SIZES) {
      await page.setViewportSize(size);
      await page.screenshot({
        path: path.join(
          ARTIFACTS,
          "screens",
          `${name}-${palette}-${size.width}x${size.height}.png`,
        ),
      });
    }
  }
}
