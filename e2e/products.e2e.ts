import type { Page } from "@playwright/test";
import { createWarehouse, serverGet, syncButton } from "./catalogue-helpers";
import {
  expect,
  forceOnline,
  invokeCore,
  newAccount,
  registerBusiness,
  sidebarLink,
  test,
  type Account,
} from "./fixtures";

let account: Account;

test.beforeEach(async ({ page }) => {
  account = newAccount();
  await registerBusiness(page, account);
});

async function openProducts(page: Page) {
  await sidebarLink(page, "Productos").click();
  await expect(page.getByRole("heading", { name: "Productos" })).toBeVisible();
}

async function fillProduct(page: Page, name: string, sale: string) {
  await page.getByLabel("Nombre *").fill(name);
  await page.getByLabel("Precio de venta (cup) *").fill(sale);
}

test("a warehouse, then a product in its base unit, then a box of 12 added on its detail", async ({
  page,
  tarvik,
}) => {
  await sidebarLink(page, "Almacenes").click();
  await page.getByRole("link", { name: "Nuevo almacén" }).click();
  await page.getByLabel("Nombre *").fill("Tienda Centro");
  await page.getByRole("button", { name: "Crear almacén" }).click();
  await expect(page.getByText("Almacén creado.")).toBeVisible();

  await openProducts(page);
  await page.getByRole("link", { name: "Nuevo producto" }).click();
  await expect(page.getByRole("heading", { name: "Nuevo producto" })).toBeVisible();
  await fillProduct(page, "Aceite de oliva", "-1");
  await page.getByLabel("Precio por cantidad (cup)").fill("-3");
  await page.getByRole("button", { name: "Crear producto" }).click();
  await expect(page.getByText("Indica un precio de venta válido.")).toBeVisible();
  await expect(page.getByText("Indica un precio por cantidad válido.")).toHaveCount(0);
  await expect(page.getByLabel("Precio de venta (cup) *")).toBeFocused();

  await page.getByLabel("Precio de venta (cup) *").fill("12,5");
  await page.getByLabel("Precio por cantidad (cup)").fill("");
  await page.getByRole("button", { name: "Crear producto" }).click();
  await expect(page.getByText("Producto creado.")).toBeVisible();
  await syncButton(page).click();
  const row = page.getByRole("row").filter({ hasText: "Aceite de oliva" });
  await expect(row.getByRole("cell")).toHaveText([/^P-\d+$/, "Aceite de oliva", "—", "", "Activo"]);

  // A new unit for the box, as the units screen makes it.
  await sidebarLink(page, "Unidades").click();
  await page.getByRole("link", { name: "Nueva unidad" }).click();
  await page.getByLabel("Nombre *").fill("caja");
  await page.getByLabel("Factor *").fill("12");
  await page.getByRole("button", { name: "Crear unidad" }).click();
  await expect(page.getByText("Unidad creada.")).toBeVisible();

  await openProducts(page);
  await page
    .getByRole("row")
    .filter({ hasText: "Aceite de oliva" })
    .getByRole("link")
    .first()
    .click();
  await expect(page.getByRole("heading", { name: "Aceite de oliva" })).toBeVisible();
  await expect(page.getByText("12,50cup")).toBeVisible();
  const units = page.getByRole("list").filter({ hasText: "Base" });
  await expect(units.getByRole("listitem")).toHaveCount(1);
  await expect(units).toContainText("unidad");
  await expect(units.getByRole("button", { name: "Quitar unidad" })).toHaveCount(0);

  await page.getByRole("button", { name: "Añadir" }).click();
  await expect(page.getByText("Selecciona una unidad.")).toBeVisible();
  await page.getByRole("combobox").filter({ hasText: "Selecciona unidad" }).click();
  await page.getByRole("option", { name: "caja (×12)" }).click();
  await page.getByRole("button", { name: "Añadir" }).click();
  await expect(page.getByText("Unidad añadida.")).toBeVisible();
  const caja = page.getByRole("listitem").filter({ hasText: "caja" });
  await expect(caja).toContainText("× 12");

  const product = await invokeCore(page, "products.list", { q: "Aceite" });
  const id = product.result.rows[0].id;
  const server = await serverGet(tarvik.apiUrl, account, `/products/${id}`);
  expect(server.data.unidades.map((u: { nombre: string }) => u.nombre).sort()).toEqual([
    "caja",
    "unidad",
  ]);

  // Removing asks first; offline it is refused and the dialog stays.
  await forceOnline(page, false);
  await expect(
    page.getByText("Conéctate para ver y editar las unidades del producto."),
  ).toBeVisible();
  await forceOnline(page, true);
  await page
    .getByRole("listitem")
    .filter({ hasText: "caja" })
    .getByRole("button", { name: "Quitar unidad" })
    .click();
  await expect(page.getByText('Se quitará "caja" del producto.')).toBeVisible();
  await page.getByRole("button", { name: "Quitar" }).click();
  await expect(page.getByText("Unidad eliminada.")).toBeVisible();
  await expect(page.getByRole("listitem").filter({ hasText: "caja" })).toHaveCount(0);
});

test("quick product with a minimum and an initial quantity reaches the server with both", async ({
  page,
  tarvik,
}) => {
  await createWarehouse(page, "Tienda Centro");
  await invokeCore(page, "units.ensureBase", {});
  await invokeCore(page, "sync.now");

  await sidebarLink(page, "Producto rápido").click();
  await expect(page.getByRole("heading", { name: "Producto rápido" })).toBeVisible();
  await page.getByLabel("Nombre *").fill("Ron añejo");
  await page.getByLabel("Precio de venta *").fill("20,5");
  await page.getByLabel("Stock mínimo").fill("4");
  await page.getByLabel("Cantidad inicial").fill("10,5");
  await expect(page.getByText("Almacén *")).toBeVisible();
  await page.getByRole("button", { name: "Crear producto" }).click();
  await expect(
    page.getByText("El almacén es obligatorio si indicas stock o mínimo."),
  ).toBeVisible();

  await page.getByRole("combobox").filter({ hasText: "Selecciona el almacén" }).click();
  await page.getByRole("option", { name: /Tienda Centro/ }).click();
  await page.getByRole("button", { name: "Crear producto" }).click();
  await expect(page.getByText("Producto «Ron añejo» creado.")).toBeVisible();
  await expect(page).toHaveURL(/\/products$/);
  await expect(page.getByRole("row").filter({ hasText: "Ron añejo" })).toBeVisible();

  const listed = await invokeCore(page, "products.list", { q: "Ron" });
  const server = await serverGet(tarvik.apiUrl, account, `/products/${listed.result.rows[0].id}`);
  expect(server.data.precio_venta).toBe(20.5);
  expect(server.data.stocks).toEqual([expect.objectContaining({ cantidad: 10.5, minimo: 4 })]);
});

test("offline, products wait in the queue and are created when the connection returns", async ({
  page,
}) => {
  await createWarehouse(page, "Tienda Centro");
  await invokeCore(page, "units.ensureBase", {});
  await invokeCore(page, "sync.now");

  // Opened offline, the form knows no base unit: the first product needs the server.
  await forceOnline(page, false);
  await page.goto("/products/new");
  await fillProduct(page, "Sin base", "3");
  await page.getByRole("button", { name: "Crear producto" }).click();
  await expect(
    page.getByText("Necesitas conexión para crear el primer producto del negocio."),
  ).toBeVisible();
  await expect(page.getByLabel("Nombre *")).toBeFocused();

  // Opened online, it keeps the base unit it read and queues when the connection goes.
  await forceOnline(page, true);
  await page.goto("/products/new");
  await fillProduct(page, "Café molido", "4,25");
  await forceOnline(page, false);
  await page.getByRole("button", { name: "Crear producto" }).click();
  await expect(page.getByText("Producto encolado. Se creará al reconectar.")).toBeVisible();

  await sidebarLink(page, "Producto rápido").click();
  // The product form also has "Nombre *": fill only once the quick product's screen is drawn.
  await expect(page.getByRole("heading", { name: "Producto rápido" })).toBeVisible();
  await page.getByLabel("Nombre *").fill("Azúcar");
  await page.getByLabel("Precio de venta *").fill("2");
  await page.getByRole("button", { name: "Crear producto" }).click();
  // The first product's toast may still be up (toasts stay four seconds): look at the newest.
  await expect(page.getByText("Producto encolado. Se creará al reconectar.").last()).toBeVisible();

  await sidebarLink(page, "Sincronización").click();
  await expect(page.getByText("En cola")).toHaveCount(2);
  await forceOnline(page, true);
  await openProducts(page);
  await syncButton(page).click();
  await expect(page.getByRole("row").filter({ hasText: "Café molido" })).toBeVisible();
  await expect(page.getByRole("row").filter({ hasText: "Azúcar" })).toBeVisible();

  await page.getByRole("row").filter({ hasText: "Café molido" }).getByRole("link").first().click();
  await page.getByRole("link", { name: "Editar" }).click();
  await expect(page.getByRole("heading", { name: "Editar producto" })).toBeVisible();
  await expect(page.getByLabel("Precio de venta (cup) *")).toHaveValue("4,25");
  await expect(page.getByLabel("Unidad base")).toHaveValue("unidad");
  await forceOnline(page, false);
  await page.getByLabel("Nombre *").fill("Café en grano");
  await page.getByRole("button", { name: "Guardar cambios" }).click();
  await expect(page.getByText("Cambio guardado. Se sincronizará al reconectar.")).toBeVisible();
  await forceOnline(page, true);
  await syncButton(page).click();
  await expect(page.getByRole("row").filter({ hasText: "Café en grano" })).toBeVisible();
});
