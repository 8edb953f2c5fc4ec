// What a user saved or queued is what the next screen shows, without a sync in between.
import type { Page } from "@playwright/test";
import { createSeller, createWarehouse, serverGet, syncButton } from "./catalogue-helpers";
import {
  expect,
  forceOnline,
  invokeCore,
  newAccount,
  registerBusiness,
  sendNow,
  sidebarLink,
  test,
  type Account,
} from "./fixtures";
import { choose, stockRow, stockedProduct, workIn } from "./inventory-helpers";

let account: Account;

test.beforeEach(async ({ page }) => {
  account = newAccount();
  await registerBusiness(page, account);
});

async function editProduct(page: Page, name: string) {
  await sidebarLink(page, "Productos").click();
  await page.getByRole("row").filter({ hasText: name }).getByRole("link").first().click();
  await page.getByRole("link", { name: "Editar" }).click();
  await expect(page.getByRole("heading", { name: "Editar producto" })).toBeVisible();
}

test("a product renamed online opens renamed, and the next save keeps the new name", async ({
  page,
  tarvik,
}) => {
  const warehouse = await createWarehouse(page, "Tienda Centro");
  const oil = await stockedProduct(page, "Aceite", warehouse, { cantidad: 10 });
  await workIn(page, warehouse);

  await editProduct(page, "Aceite");
  await page.getByLabel("Nombre *").fill("Aceite de oliva");
  await page.getByRole("button", { name: "Guardar cambios" }).click();
  await expect(page.getByText("Producto actualizado.")).toBeVisible();

  await editProduct(page, "Aceite de oliva");
  await expect(page.getByLabel("Nombre *")).toHaveValue("Aceite de oliva");
  await page.getByLabel("Precio de compra (cup)").fill("1,5");
  await page.getByRole("button", { name: "Guardar cambios" }).click();
  await expect(page.getByText("Producto actualizado.").last()).toBeVisible();
  await expect
    .poll(async () => (await serverGet(tarvik.apiUrl, account, `/products/${oil}`)).data)
    .toMatchObject({ nombre: "Aceite de oliva", precio_compra: expect.anything() });
  const saved = (await serverGet(tarvik.apiUrl, account, `/products/${oil}`)).data;
  expect(Number(saved.precio_compra)).toBe(1.5);
});

test("a warehouse switched off online reads Inactivo in the list at once", async ({ page }) => {
  await createWarehouse(page, "Tienda Norte");
  await sidebarLink(page, "Almacenes").click();
  const row = page.getByRole("row").filter({ hasText: "Tienda Norte" });
  await row.getByRole("link").first().click();
  await page.getByRole("link", { name: "Editar" }).click();
  await expect(page.getByRole("heading", { name: "Editar almacén" })).toBeVisible();
  await page.getByText("Activo", { exact: true }).click();
  await page.getByRole("button", { name: "Guardar cambios" }).click();
  await expect(page.getByText("Almacén actualizado.")).toBeVisible();
  await sidebarLink(page, "Almacenes").click();
  await expect(row).toContainText("Inactivo");
});

test("a form opened again after a save opens on the saved values, online and then offline", async ({
  page,
}) => {
  const edit = async (from: string, name: string, factor: string) => {
    await page.getByRole("row").filter({ hasText: from }).getByRole("link").first().click();
    await expect(page.getByRole("heading", { name: "Editar unidad" })).toBeVisible();
    await page.getByLabel("Nombre *").fill(name);
    await page.getByLabel("Factor *").fill(factor);
    await page.getByRole("button", { name: "Guardar cambios" }).click();
    await expect(page.getByRole("heading", { name: "Unidades" })).toBeVisible();
  };
  const reopen = async (name: string, factor: string) => {
    await page.getByRole("row").filter({ hasText: name }).getByRole("link").first().click();
    await expect(page.getByLabel("Nombre *")).toHaveValue(name);
    await expect(page.getByLabel("Factor *")).toHaveValue(factor);
    await page.getByRole("button", { name: "Cancelar" }).click();
  };
  await sidebarLink(page, "Unidades").click();
  await page.getByRole("link", { name: "Nueva unidad" }).click();
  await page.getByLabel("Nombre *").fill("Caja de 24");
  await page.getByLabel("Factor *").fill("24");
  await page.getByRole("button", { name: "Crear unidad" }).click();
  await expect(page.getByText("Unidad creada.")).toBeVisible();

  await edit("Caja de 24", "Caja de 12", "12");
  await reopen("Caja de 12", "12");
  await forceOnline(page, false);
  await edit("Caja de 12", "Caja de 6", "6");
  await reopen("Caja de 6", "6");
});

test("an edit form keeps what was typed while a sync writes its table", async ({
  page,
  tarvik,
}) => {
  const created = await sendNow(page, {
    type: "unit.create",
    payload: { nombre: "Caja de 24", factor: 24 },
  });
  expect(created.ok).toBe(true);
  await sidebarLink(page, "Unidades").click();
  await page.getByRole("row").filter({ hasText: "Caja de 24" }).getByRole("link").first().click();
  await page.getByLabel("Nombre *").fill("Caja de 12");

  // The pull writes the units page and tells the screens; the form must not open again on it.
  expect((await invokeCore(page, "sync.now")).ok).toBe(true);
  await page.waitForTimeout(500);
  await expect(page.getByLabel("Nombre *")).toHaveValue("Caja de 12");
  await page.getByRole("button", { name: "Guardar cambios" }).click();
  await expect(page.getByRole("row").filter({ hasText: "Caja de 12" })).toBeVisible();
  const units = await serverGet(tarvik.apiUrl, account, "/units");
  expect(units.data.map((unit: { nombre: string }) => unit.nombre)).toContain("Caja de 12");
});

test("an add queued offline shows on the stock list as soon as the list opens", async ({
  page,
}) => {
  const warehouse = await createWarehouse(page, "Tienda Centro");
  await stockedProduct(page, "Aceite", warehouse, { cantidad: 7 });
  await workIn(page, warehouse);
  await sidebarLink(page, "Inventario").click();
  await expect(stockRow(page, "Aceite").getByRole("cell").last()).toHaveText("7");

  await forceOnline(page, false);
  await page.getByRole("main").getByRole("link", { name: "Cantidad rápida" }).click();
  await choose(page, "Selecciona el producto", "Aceite");
  await page.getByLabel("Cantidad a añadir *").fill("5");
  await page.getByRole("button", { name: "Añadir existencias" }).click();
  await expect(page.getByText("Cambio encolado. Se aplicará al reconectar.")).toBeVisible();

  await sidebarLink(page, "Inventario").click();
  await expect(stockRow(page, "Aceite")).toContainText("+5 en cola");
  await expect(stockRow(page, "Aceite").getByRole("cell").last()).toContainText("12");

  // The quick stock shows the same figure with what waits in the queue beside it.
  await page.getByRole("main").getByRole("link", { name: "Cantidad rápida" }).click();
  await choose(page, "Selecciona el producto", "Aceite");
  await expect(page.getByTestId("current-stock")).toHaveText("7");
  await expect(page.getByText("+5 en cola")).toBeVisible();
});

test("a warehouse renamed offline reads its new name, marked as waiting, until the queue sends it", async ({
  page,
}) => {
  await createWarehouse(page, "Tienda Norte");
  await sidebarLink(page, "Almacenes").click();
  await page.getByRole("row").filter({ hasText: "Tienda Norte" }).getByRole("link").first().click();
  await forceOnline(page, false);
  await page.getByRole("link", { name: "Editar" }).click();
  await expect(page.getByRole("heading", { name: "Editar almacén" })).toBeVisible();
  await page.getByLabel("Nombre *").fill("Tienda Playa");
  await page.getByRole("button", { name: "Guardar cambios" }).click();
  await expect(page.getByText(/Se sincronizará al reconectar/)).toBeVisible();

  await sidebarLink(page, "Almacenes").click();
  const row = page.getByRole("row").filter({ hasText: "Tienda Playa" });
  await expect(row).toContainText("Pendiente de enviar");
  await row.getByRole("link").first().click();
  await page.getByRole("link", { name: "Editar" }).click();
  await expect(page.getByLabel("Nombre *")).toHaveValue("Tienda Playa");

  await forceOnline(page, true);
  await sidebarLink(page, "Almacenes").click();
  await page.getByRole("button", { name: "Sincronizar", exact: true }).click();
  await expect(row).not.toContainText("Pendiente de enviar");
  await expect(row).toBeVisible();
});

test("a record changed offline is marked on its own page until the sync sends it", async ({
  page,
}) => {
  const warehouse = await createWarehouse(page, "Tienda Centro");
  await stockedProduct(page, "Aceite", warehouse, { cantidad: 3 });
  await createSeller(page, warehouse, "luis@example.com", "secreto123");
  const records = [
    { list: "Almacenes", name: "Tienda Centro", renamed: "Tienda Playa" },
    { list: "Productos", name: "Aceite", renamed: "Aceite de oliva" },
    { list: "Usuarios", name: "Luis Pérez", renamed: "Luis Pérez Gil" },
  ];
  const mark = page.getByRole("main").getByText("Pendiente de enviar");
  const openPage = async (list: string, name: string) => {
    await sidebarLink(page, list).click();
    await page.getByRole("row").filter({ hasText: name }).getByRole("link").first().click();
    await expect(page.getByRole("heading", { name, exact: true })).toBeVisible();
  };

  for (const { list, name } of records) {
    await openPage(list, name);
    await expect(mark).toHaveCount(0);
  }
  await forceOnline(page, false);
  for (const { list, name, renamed } of records) {
    await openPage(list, name);
    await page.getByRole("link", { name: "Editar" }).click();
    await page.getByLabel("Nombre *").fill(renamed);
    await page.getByRole("button", { name: "Guardar cambios" }).click();
    await expect(page.getByText(/Se sincronizará al reconectar/).last()).toBeVisible();
    await openPage(list, renamed);
    await expect(mark).toBeVisible();
  }

  await forceOnline(page, true);
  await sidebarLink(page, "Almacenes").click();
  await syncButton(page).click();
  for (const { list, renamed } of records) {
    await openPage(list, renamed);
    await expect(mark).toHaveCount(0);
  }
});
