import type { Page } from "@playwright/test";
import {
  expect,
  invokeCore,
  newAccount,
  registerBusiness,
  sidebarLink,
  signIn,
  signOut,
  test,
} from "./fixtures";

test("first start shows the sign-in screen with the server address and the core's version", async ({
  page,
  tarvik,
}) => {
  await expect(page).toHaveURL(/\/login$/);
  await expect(page.getByRole("heading", { name: "Tarvik Win App" })).toBeVisible();
  await expect(page.getByText(`${tarvik.serverUrl}/api/v1`)).toBeVisible();
  const info = await invokeCore(page, "app.info");
  await expect(page.getByText(`${info.result.name} ${info.result.version}`)).toBeVisible();
  await expect(page).toHaveTitle("Tarvik");
});

// The scripts the page has fetched so far, by file name.
async function loadedScripts(page: Page) {
  return page.evaluate(() =>
    performance
      .getEntriesByType("resource")
      .map((entry) => new URL(entry.name).pathname.split("/").pop() ?? "")
      .filter((name) => name.endsWith(".js")),
  );
}

// The screens whose code the page has fetched, by name ("login", "home", "products-list"…).
function screensOf(scripts: string[]) {
  return scripts.filter((name) => /-page-/.test(name)).map((name) => name.split("-page-")[0]);
}

test("the sign-in screen comes without the shell's and the other screens' code, which each screen fetches on its first visit", async ({
  page,
}) => {
  await expect(page.getByRole("button", { name: "Iniciar sesión" })).toBeVisible();
  const first = await loadedScripts(page);
  expect(screensOf(first)).toEqual(["login"]);
  // The form library's chunk is "form-" and its hash alone ("form-message-…" is a field's).
  const notYet = /^app-shell-|^revenue-chart-|^form-[\w-]{8}\.js$/;
  expect(first.filter((name) => notYet.test(name))).toEqual([]);

  await registerBusiness(page, newAccount());
  const home = await loadedScripts(page);
  expect(screensOf(home).sort()).toEqual(["home", "login", "register"]);

  await sidebarLink(page, "Métricas de ventas").click();
  await expect(page.getByRole("heading", { name: "Métricas de ventas" })).toBeVisible();
  await sidebarLink(page, "Productos").click();
  await expect(page.getByRole("heading", { name: "Productos" })).toBeVisible();
  const visited = await loadedScripts(page);
  expect(screensOf(visited).slice(screensOf(home).length)).toEqual([
    "sales-metrics",
    "products-list",
  ]);
});

test("a new business is registered, signs out, fails with a wrong password and signs in again", async ({
  page,
}) => {
  const account = newAccount();
  await registerBusiness(page, account);
  await expect(page).toHaveURL(/\/$/);
  await expect(page.getByText("Administrador", { exact: true })).toBeVisible();
  await expect(page.getByRole("button", { name: "Cuenta" })).toHaveText("AM");

  await signOut(page);
  await signIn(page, account.email, "contraseña-mala");
  await expect(
    page.getByRole("alert").filter({ hasText: "Correo o contraseña incorrectos." }),
  ).toBeVisible();
  await expect(page).toHaveURL(/\/login$/);

  await signIn(page, account.email, account.password);
  await expect(page.getByRole("heading", { name: `Hola, ${account.name}` })).toBeVisible();

  // The public screens are not for a signed-in user, and stay out of the history.
  await page.goto("/login");
  await expect(page).toHaveURL(/\/$/);
  await expect(page.getByRole("heading", { name: `Hola, ${account.name}` })).toBeVisible();
});

test("registration holds back a short password and a confirmation that differs", async ({
  page,
}) => {
  await page.getByRole("link", { name: "¿No tienes cuenta? Crea tu negocio" }).click();
  await expect(page.getByRole("heading", { name: "Crea tu negocio" })).toBeVisible();
  await page.getByLabel("Nombre del negocio").fill("Bodega");
  await page.getByLabel("Tu nombre").fill("Ana");
  await page.getByLabel("Correo electrónico").fill("corta@example.com");
  await page.getByLabel("Contraseña", { exact: true }).fill("1234567");
  await page.getByLabel("Repite la contraseña").fill("1234567");
  await page.getByRole("button", { name: "Crear negocio" }).click();
  await expect(page).toHaveURL(/\/register$/);
  await expect(page.getByText("Debe tener al menos 8 caracteres.")).toBeVisible();

  await page.getByLabel("Contraseña", { exact: true }).fill("12345678");
  await page.getByLabel("Repite la contraseña").fill("12345679");
  await expect(page.getByText("Las contraseñas no coinciden.")).toBeVisible();
  await expect(page.getByRole("button", { name: "Crear negocio" })).toBeDisabled();
  await page.getByLabel("Repite la contraseña").fill("12345678");
  await expect(page.getByText("Las contraseñas no coinciden.")).toHaveCount(0);
  await expect(page.getByRole("button", { name: "Crear negocio" })).toBeEnabled();
});

test("the sign-in and registration forms say in Spanish under each field what is missing", async ({
  page,
}) => {
  await page.getByRole("button", { name: "Iniciar sesión" }).click();
  await expect(page.getByText("Este campo es obligatorio.")).toHaveCount(2);
  await page.getByLabel("Correo electrónico").fill("ana");
  await page.getByLabel("Contraseña").fill("secreto123");
  await page.getByRole("button", { name: "Iniciar sesión" }).click();
  await expect(page.getByText("Escribe un correo válido, como ana@negocio.es.")).toBeVisible();
  await expect(page.getByText("Este campo es obligatorio.")).toHaveCount(0);
  await expect(page).toHaveURL(/\/login$/);

  await page.getByRole("link", { name: "¿No tienes cuenta? Crea tu negocio" }).click();
  // The registration screen's code comes on its first visit; until it is drawn the address
  // field is still the sign-in screen's.
  await expect(page.getByRole("heading", { name: "Crea tu negocio" })).toBeVisible();
  await page.getByLabel("Correo electrónico").fill("ana@negocio");
  await page.getByRole("button", { name: "Crear negocio" }).click();
  // Business, name, password and its confirmation are empty; the address lacks its domain.
  await expect(page.getByText("Este campo es obligatorio.")).toHaveCount(4);
  await expect(page.getByText("Escribe un correo válido, como ana@negocio.es.")).toBeVisible();
  await expect(page).toHaveURL(/\/register$/);
});

test("a token the server no longer accepts sends the user to the sign-in screen", async ({
  page,
  tarvik,
}) => {
  await registerBusiness(page, newAccount());
  await tarvik.fault({
    method: "*",
    path: "/api/v1/",
    count: 1,
    action: "status",
    status: 401,
  });
  await page.getByRole("button", { name: "Estado de sincronización" }).click();
  await expect(page).toHaveURL(/\/login$/);
  await expect(page.getByRole("button", { name: "Iniciar sesión" })).toBeVisible();
});
