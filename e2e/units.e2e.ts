import {
  expect,
  forceOnline,
  newAccount,
  queueWrite,
  registerBusiness,
  sendNow,
  sidebarLink,
  test,
} from "./fixtures";
import type { Page } from "@playwright/test";

test.beforeEach(async ({ page }) => {
  await registerBusiness(page, newAccount());
});

async function openUnits(page: Page) {
  await sidebarLink(page, "Unidades").click();
  await expect(page.getByRole("heading", { name: "Unidades" })).toBeVisible();
}

async function fillUnit(page: Page, name: string, factor: string) {
  await page.getByLabel("Nombre *").fill(name);
  await page.getByLabel("Factor *").fill(factor);
}

const badge = (page: Page) => page.getByRole("button", { name: "Estado de sincronización" });

test("a unit created online shows after a sync and can be edited", async ({ page }) => {
  await openUnits(page);
  await page.getByRole("link", { name: "Nueva unidad" }).click();
  await expect(page.getByRole("heading", { name: "Nueva unidad" })).toBeVisible();

  await fillUnit(page, "Caja de 24", "0");
  await page.getByRole("button", { name: "Crear unidad" }).click();
  await expect(page.getByText("Indica un factor mayor que 0 (1 = unidad base).")).toBeVisible();

  await page.getByLabel("Factor *").fill("24");
  await page.getByRole("button", { name: "Crear unidad" }).click();
  await expect(page.getByText("Unidad creada.")).toBeVisible();
  await expect(page).toHaveURL(/\/catalog\/units$/);

  await page.getByRole("button", { name: "Sincronizar", exact: true }).click();
  const row = page.getByRole("row").filter({ hasText: "Caja de 24" });
  await expect(row).toBeVisible();
  await expect(row.getByRole("cell")).toHaveText(["Caja de 24", "Caja de 24", "—", "Activo"]);

  await row.getByRole("link").first().click();
  await expect(page.getByRole("heading", { name: "Editar unidad" })).toBeVisible();
  await expect(page.getByLabel("Nombre *")).toHaveValue("Caja de 24");
  await expect(page.getByLabel("Factor *")).toHaveValue("24");
  await page.getByLabel("Nombre *").fill("Caja de 12");
  await page.getByLabel("Factor *").fill("12");
  await page.getByRole("button", { name: "Guardar cambios" }).click();
  await expect(page.getByText("Unidad actualizada.")).toBeVisible();
  await page.getByRole("button", { name: "Sincronizar", exact: true }).click();
  await expect(page.getByRole("row").filter({ hasText: "Caja de 12" })).toBeVisible();
  await expect(page.getByRole("row").filter({ hasText: "Caja de 24" })).toHaveCount(0);
});

test("the list searches through the address and pages by 25", async ({ page }) => {
  for (let n = 1; n <= 27; n += 1) {
    const name = `Lote ${String(n).padStart(2, "0")}`;
    const reply = await sendNow(page, {
      type: "unit.create",
      payload: { nombre: name, factor: n },
    });
    expect(reply.ok).toBe(true);
  }
  await openUnits(page);
  await page.getByRole("button", { name: "Sincronizar", exact: true }).click();
  await expect(page.getByRole("row").filter({ hasText: "Lote 01" })).toBeVisible();
  await expect(page.getByText(/^Página 1 de \d+$/)).toBeVisible();
  await expect(page.getByRole("button", { name: "Anterior" })).toBeDisabled();

  await page.getByRole("button", { name: "Siguiente" }).click();
  await expect(page).toHaveURL(/[?&]page=2/);
  await expect(page.getByText(/^Página 2 de \d+$/)).toBeVisible();

  await page.getByPlaceholder("Buscar por nombre o código…").pressSequentially("e 2");
  await expect(page).toHaveURL(/\?q=e\+2$/);
  const rows = page.getByRole("row").filter({ hasText: /Lote 2\d/ });
  await expect(rows).toHaveCount(8);
  await expect(page.getByText(/^Página/)).toHaveCount(0);

  await page.getByPlaceholder("Buscar por nombre o código…").fill("");
  await expect(page).toHaveURL(/\/catalog\/units$/);
});

test("offline a unit waits in the queue and is created when the connection returns", async ({
  page,
}) => {
  await openUnits(page);
  await forceOnline(page, false);
  await expect(page.getByRole("status").filter({ hasText: "Sin conexión" })).toBeVisible();

  await page.getByRole("link", { name: "Nueva unidad" }).click();
  await fillUnit(page, "Saco", "50");
  await page.getByRole("button", { name: "Crear unidad" }).click();
  await expect(page.getByText("Unidad encolada. Se creará al reconectar.")).toBeVisible();

  await sidebarLink(page, "Sincronización").click();
  await expect(page.getByText("Unidad nueva «Saco»")).toBeVisible();
  await expect(page.getByText("Factor 50")).toBeVisible();
  await page.getByText("Detalles").click();
  await expect(page.getByText("POST /units")).toBeVisible();
  await expect(page.getByText("En cola")).toBeVisible();

  await forceOnline(page, true);
  await expect(page.getByRole("status").filter({ hasText: "Sin conexión" })).toHaveCount(0);
  await badge(page).click();
  await expect(page.getByText("No hay operaciones pendientes ni fallidas.")).toBeVisible();
  await expect(badge(page)).toContainText("Sincronizado");

  await openUnits(page);
  await expect(page.getByRole("row").filter({ hasText: "Saco" })).toBeVisible();
});

test("an operation the server refuses shows as failed and can be retried or discarded", async ({
  page,
  tarvik,
}) => {
  const refusal = {
    method: "POST",
    path: "/api/v1/units",
    count: 1,
    action: "status",
    status: 422,
    body: {
      message: "The name has already been taken.",
      errors: { nombre: ["The name has already been taken."] },
    },
  };
  await forceOnline(page, false);
  for (const name of ["Rechazada", "Descartada"]) {
    const queued = await queueWrite(page, {
      type: "unit.create",
      payload: { nombre: name, factor: 1 },
    });
    expect(queued.ok).toBe(true);
  }
  await sidebarLink(page, "Sincronización").click();
  await expect(page.getByText("En cola")).toHaveCount(2);

  await tarvik.fault(refusal);
  await tarvik.fault(refusal);
  await forceOnline(page, true);
  await badge(page).click();
  await expect(page.getByText("Falló")).toHaveCount(2);
  // The server's reason, in Spanish, tells the user what to correct.
  await expect(page.getByText("Ese nombre ya está registrado.").first()).toBeVisible();

  const cards = page.getByText(/^Unidad nueva «/);
  await expect(cards).toHaveCount(2);
  await page.getByRole("button", { name: "Descartar" }).first().click();
  await expect(page.getByText("Falló")).toHaveCount(1);

  await page.getByRole("button", { name: "Reintentar" }).click();
  await expect(page.getByText("No hay operaciones pendientes ni fallidas.")).toBeVisible();
  await expect(badge(page)).toContainText("Sincronizado");
});
