import { spawn } from "node:child_process";
import { existsSync, mkdirSync, statSync } from "node:fs";
import path from "node:path";
import {
  ARTIFACTS,
  BUILD_DIR,
  expect,
  newAccount,
  registerBusiness,
  sendNow,
  sidebarLink,
  signOut,
  test,
} from "./fixtures";

test.skip(process.env.E2E_SKIP_DESKTOP === "1", "desktop run left out");

function run(program: string, args: string[], env: NodeJS.ProcessEnv): Promise<number | null> {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { env, stdio: "inherit" });
    child.once("error", reject);
    child.once("exit", resolve);
  });
}

async function serverRequests(serverUrl: string): Promise<{ method: string; path: string }[]> {
  const answer = await fetch(`${serverUrl}/__test/requests`);
  return (await answer.json()).data;
}

test("the desktop window signs in and opens the units list", async ({ page, tarvik }) => {
  test.setTimeout(120_000);
  const account = newAccount();
  await registerBusiness(page, account);
  const created = await sendNow(page, {
    type: "unit.create",
    payload: { nombre: "Caja de 24", factor: 24 },
  });
  expect(created.ok).toBe(true);
  // Where a person finds "Unidades" in a 1280 × 800 window.
  const entry = await sidebarLink(page, "Unidades").boundingBox();
  expect(entry).not.toBeNull();
  await signOut(page);
  const emailField = await page.getByLabel("Correo electrónico").boundingBox();
  expect(emailField).not.toBeNull();
  await tarvik.stopHost();
  await fetch(`${tarvik.serverUrl}/__test/requests`, { method: "DELETE" });

  mkdirSync(ARTIFACTS, { recursive: true });
  const shot = path.join(ARTIFACTS, "desktop-units-list.png");
  const status = await run(
    "xvfb-run",
    ["-a", "-s", "-screen 0 1280x800x24", path.join(__dirname, "desktop-window.sh")],
    {
      ...process.env,
      TARVIK_WMS: path.join(BUILD_DIR, "host", "tarvik-wms"),
      TARVIK_CONFIG_DIR: tarvik.configDir,
      TARVIK_API_URL: tarvik.apiUrl,
      E2E_EMAIL: account.email,
      E2E_PASSWORD: account.password,
      E2E_EMAIL_X: String(Math.round(emailField!.x + emailField!.width / 2)),
      E2E_EMAIL_Y: String(Math.round(emailField!.y + emailField!.height / 2)),
      E2E_UNITS_X: String(Math.round(entry!.x + entry!.width / 2)),
      E2E_UNITS_Y: String(Math.round(entry!.y + entry!.height / 2)),
      E2E_SERVER_URL: tarvik.serverUrl,
      E2E_SHOT: shot,
      E2E_LOG: path.join(tarvik.logs, "desktop-window.log"),
    },
  );
  expect(status).toBe(0);
  expect(existsSync(shot) && statSync(shot).size).toBeGreaterThan(10_000);

  // The window spoke to the server itself: it signed in and pulled the units.
  const requests = await serverRequests(tarvik.serverUrl);
  const seen = requests.map((r) => `${r.method} ${r.path}`);
  expect(seen).toContain("POST /api/v1/login");
  expect(seen).toContain("GET /api/v1/units");
});
