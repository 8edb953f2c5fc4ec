import type { Page } from "@playwright/test";
import {
  expect,
  forceOnline,
  invokeCore,
  newAccount,
  registerBusiness,
  sendNow,
  sidebarLink,
  test,
} from "./fixtures";

test.beforeEach(async ({ page }) => {
  await registerBusiness(page, newAccount());
});

async function openWarehouses(page: Page) {
  await sidebarLink(page, "Almacenes").click();
  await expect(page.getByRole("heading", { name: "Almacenes" })).toBeVisible();
}

const syncButton = (page: Page) => page.getByRole("button", { name: "Sincronizar", exact: true });

test("a warehouse created online brings the base unit, shows in list and detail, and is switched off", async ({
  page,
}) => {
  await openWarehouses(page);
  await expect(
    page.getByText("No hay almacenes en caché local. Sincroniza para obtener datos."),
  ).toBeVisible();
  await page.getByRole("link", { name: "Nuevo almacén" }).click();
  await expect(page.getByRole("heading", { name: "Nuevo almacén" })).toBeVisible();
  await expect(page.getByRole("switch", { name: "Activo" })).toBeChecked();
  await page.getByLabel("Nombre *").fill("Tienda Centro");
  await page.getByRole("button", { name: "Crear almacén" }).click();
  await expect(page.getByText("Almacén creado.")).toBeVisible();
  await expect(page).toHaveURL(/\/warehouses$/);

  await syncButton(page).click();
  const row = page.getByRole("row").filter({ hasText: "Tienda Centro" });
  await expect(row.getByRole("cell")).toHaveText([/^A-\d+$/, "Tienda Centro", "—", "Activo"]);
  const units = await invokeCore(page, "units.list", {});
  expect(
    units.result.rows.map((u: { name: string; factor: number }) => [u.name, u.factor]),
  ).toEqual([["unidad", 1]]);

  await row.getByRole("link").first().click();
  await expect(page.getByRole("heading", { name: "Tienda Centro" })).toBeVisible();
  await expect(page.getByText("Información")).toBeVisible();
  await page.getByRole("link", { name: "Editar" }).click();
  await expect(page.getByRole("heading", { name: "Editar almacén" })).toBeVisible();
  await expect(page.getByLabel("Nombre *")).toHaveValue("Tienda Centro");
  await page.getByText("Activo", { exact: true }).click();
  await expect(page.getByRole("switch", { name: "Activo" })).not.toBeChecked();
  await page.getByRole("button", { name: "Guardar cambios" }).click();
  await expect(page.getByText("Almacén actualizado.")).toBeVisible();
  await syncButton(page).click();
  await expect(page.getByRole("row").filter({ hasText: "Tienda Centro" })).toContainText(
    "Inactivo",
  );

  await page.getByPlaceholder("Buscar por código o nombre…").fill("A-");
  await expect(page).toHaveURL(/\?q=A-$/);
  await expect(page.getByRole("row").filter({ hasText: "Tienda Centro" })).toBeVisible();
});

test("offline a warehouse waits in the queue and is created when the connection returns", async ({
  page,
}) => {
  await openWarehouses(page);
  await forceOnline(page, false);
  await page.getByRole("link", { name: "Nuevo almacén" }).click();
  await page.getByLabel("Nombre *").fill("Tienda Norte");
  await page.getByRole("button", { name: "Crear almacén" }).click();
  await expect(page.getByText("Almacén encolado. Se creará al reconectar.")).toBeVisible();
  await expect(page.getByRole("row").filter({ hasText: "Tienda Norte" })).toHaveCount(0);

  await forceOnline(page, true);
  await syncButton(page).click();
  await expect(page.getByRole("row").filter({ hasText: "Tienda Norte" })).toBeVisible();
  // Created offline, no base unit was made.
  const units = await invokeCore(page, "units.list", {});
  expect(units.result.total).toBe(0);
});

test("a refused save keeps the values and says why in the form", async ({ page, tarvik }) => {
  await page.goto("/warehouses/new");
  await page.getByLabel("Nombre *").fill("Duplicado");

  await tarvik.fault({
    method: "POST",
    path: "/api/v1/warehouses",
    action: "status",
    status: 422,
    body: {
      message: "The name has already been taken.",
      errors: { nombre: ["The name has already been taken."] },
    },
  });
  await page.getByLabel("Nombre *").blur();
  await page.getByRole("button", { name: "Crear almacén" }).click();
  await expect(page.getByText("Ese nombre ya está registrado.")).toBeVisible();
  await expect(page.getByLabel("Nombre *")).toBeFocused();
  await expect(page.getByLabel("Nombre *")).toHaveAttribute("aria-invalid", "true");

  for (const [fault, message] of [
    [
      { status: 422, body: { message: "The given data was invalid." } },
      "Revisa los datos del formulario.",
    ],
    [
      { status: 403, body: { message: "This action is unauthorized." } },
      "No tienes permiso para hacer esto.",
    ],
    [
      { status: 500, body: { message: "Server Error" } },
      "Error del servidor. Inténtalo de nuevo en un momento.",
    ],
  ] as const) {
    await tarvik.fault({ method: "POST", path: "/api/v1/warehouses", action: "status", ...fault });
    await page.getByRole("button", { name: "Crear almacén" }).click();
    await expect(page.getByRole("alert").filter({ hasText: message })).toBeVisible();
    await expect(page.getByLabel("Nombre *")).toHaveValue("Duplicado");
    await expect(page).toHaveURL(/\/warehouses\/new$/);
  }
});

test("a list opened past its last page opens the last page", async ({ page }) => {
  for (let i = 1; i <= 26; i++) {
    const reply = await sendNow(page, {
      type: "warehouse.create",
      payload: { nombre: `Tienda ${String(i).padStart(2, "0")}`, activo: true },
    });
    expect(reply.ok).toBe(true);
  }
  expect((await invokeCore(page, "sync.now")).ok).toBe(true);
  await page.goto("/warehouses?page=22");
  await expect(page).toHaveURL(/\/warehouses\?page=2$/);
  await expect(page.getByText("Página 2 de 2")).toBeVisible();
  await expect(page.getByRole("row").filter({ hasText: "Tienda 26" })).toBeVisible();
});
