import type { Page } from "@playwright/test";
import { createWarehouse, syncButton } from "./catalogue-helpers";
import {
  expect,
  forceOnline,
  invokeCore,
  newAccount,
  registerBusiness,
  sidebarLink,
  signIn,
  test,
  type Account,
} from "./fixtures";
import {
  choose,
  giveBox,
  serverStock,
  setServerStock,
  stockRow,
  stockedProduct,
  workIn,
} from "./inventory-helpers";

let account: Account;

test.beforeEach(async ({ page }) => {
  account = newAccount();
  await registerBusiness(page, account);
});

async function openQuickStock(page: Page) {
  await page.goto("/inventory");
  await page.getByRole("main").getByRole("link", { name: "Cantidad rápida" }).click();
  await expect(page.getByRole("heading", { name: "Existencias" })).toBeVisible();
}

// Quick stock without a connection: the add waits in the queue.
async function queueAddOffline(page: Page, product: string, holds: string, quantity: string) {
  await openQuickStock(page);
  await forceOnline(page, false);
  await choose(page, "Selecciona el producto", product);
  await expect(page.getByTestId("current-stock")).toHaveText(holds);
  await page.getByLabel("Cantidad a añadir *").fill(quantity);
  await page.getByRole("button", { name: "Añadir existencias" }).click();
  await expect(page.getByText("Cambio encolado. Se aplicará al reconectar.")).toBeVisible();
}

test("two boxes of 12 onto 10 make 34 on the server, then the shelf is counted at 7", async ({
  page,
  tarvik,
}) => {
  const warehouse = await createWarehouse(page, "Tienda Centro");
  const oil = await stockedProduct(page, "Aceite", warehouse, { cantidad: 10 });
  await giveBox(page, oil);
  await workIn(page, warehouse);

  await openQuickStock(page);
  await expect(page.getByRole("combobox").filter({ hasText: "Tienda Centro" })).toBeVisible();
  await page.getByRole("button", { name: "Añadir existencias" }).click();
  await expect(page.getByText("Selecciona el producto.")).toBeVisible();

  await choose(page, "Selecciona el producto", "Aceite");
  await expect(page.getByTestId("current-stock")).toHaveText("10");
  await page.getByLabel("Unidad", { exact: true }).selectOption({ label: "caja (×12)" });
  await page.getByLabel("Cantidad a añadir *").fill("-2");
  await page.getByRole("button", { name: "Añadir existencias" }).click();
  await expect(page.getByText("Debe ser como mínimo 0.")).toBeVisible();
  await page.getByLabel("Cantidad a añadir *").fill("2");
  await expect(page.getByTestId("stock-preview")).toHaveText(
    /2 × caja \(×12\) = 24\s*10 \+ 24 = 34/,
  );
  await page.getByRole("button", { name: "Añadir existencias" }).click();
  await expect(page.getByText("Existencias añadidas.")).toBeVisible();
  expect((await serverStock(tarvik.apiUrl, account, oil, warehouse))?.cantidad).toBe(34);
  await expect(page.getByTestId("current-stock")).toHaveCount(0);

  await choose(page, "Selecciona el producto", "Aceite");
  await expect(page.getByTestId("current-stock")).toHaveText("34");
  await page.getByRole("button", { name: "Corregir el total" }).click();
  await page.getByLabel("Cantidad total *").fill("7");
  await expect(page.getByTestId("stock-preview")).toHaveText("El total quedará en 7");
  await page.getByRole("button", { name: "Corregir existencias" }).click();
  await expect(page.getByText("Existencias corregidas.")).toBeVisible();
  expect((await serverStock(tarvik.apiUrl, account, oil, warehouse))?.cantidad).toBe(7);

  await sidebarLink(page, "Inventario").click();
  await syncButton(page).click();
  await expect(stockRow(page, "Aceite").getByRole("cell").last()).toHaveText("7");
});

test("an add made offline shows in the stock list as queued, and lands when the queue drains", async ({
  page,
  tarvik,
}) => {
  const warehouse = await createWarehouse(page, "Tienda Centro");
  const oil = await stockedProduct(page, "Aceite", warehouse, { cantidad: 10 });
  await workIn(page, warehouse);

  await queueAddOffline(page, "Aceite", "10", "2,5");

  await page.goto("/inventory");
  await expect(page.getByText(/^Existencias a las \d\d:\d\d$/)).toBeVisible();
  const row = stockRow(page, "Aceite");
  await expect(row).toContainText("+2,5 en cola");
  await expect(row.getByRole("cell").last()).toContainText("12,5");

  // Meanwhile another client counts 5 more into the same shelf: neither count is lost.
  await setServerStock(tarvik.apiUrl, account, oil, { warehouse_id: warehouse, cantidad: 15 });
  await forceOnline(page, true);
  await syncButton(page).click();
  await expect(row).not.toContainText("en cola");
  await expect(row.getByRole("cell").last()).toHaveText("17,5");
  expect((await serverStock(tarvik.apiUrl, account, oil, warehouse))?.cantidad).toBe(17.5);
});

test("two devices add offline to the same shelf and both adds arrive", async ({ page, tarvik }) => {
  const warehouse = await createWarehouse(page, "Tienda Centro");
  const oil = await stockedProduct(page, "Aceite", warehouse, { cantidad: 10 });
  await workIn(page, warehouse);
  const counter = await tarvik.anotherClient();
  await signIn(counter, account.email, account.password);
  await expect(counter.getByRole("heading", { name: `Hola, ${account.name}` })).toBeVisible();
  await workIn(counter, warehouse);

  await queueAddOffline(page, "Aceite", "10", "3");
  await queueAddOffline(counter, "Aceite", "10", "4");

  for (const device of [page, counter]) {
    await forceOnline(device, true);
    await device.goto("/inventory");
    await syncButton(device).click();
    await expect(stockRow(device, "Aceite")).not.toContainText("en cola");
  }
  expect((await serverStock(tarvik.apiUrl, account, oil, warehouse))?.cantidad).toBe(17);
  await page.reload();
  await syncButton(page).click();
  await expect(stockRow(page, "Aceite").getByRole("cell").last()).toHaveText("17");
});

test("a minimum above the stock raises an alert with its reorder quantity; one below clears it", async ({
  page,
  tarvik,
}) => {
  const warehouse = await createWarehouse(page, "Tienda Centro");
  const oil = await stockedProduct(page, "Aceite", warehouse, { cantidad: 10 });
  await workIn(page, warehouse);

  await sidebarLink(page, "Alertas de stock").click();
  await expect(page.getByText("Sin productos bajo mínimo.")).toBeVisible();
  await page.getByRole("button", { name: "Fijar mínimo" }).click();
  await choose(page, "Selecciona el producto", "Aceite");
  await page.getByLabel("Cantidad mínima *").fill("12,5");
  await page.getByLabel("Reposición").fill("24");
  await page.getByRole("button", { name: "Guardar mínimo" }).click();
  await expect(page.getByText("Mínimo guardado.")).toBeVisible();
  const row = stockRow(page, "Aceite");
  await expect(row.getByRole("cell")).toHaveText(["Aceite", "10", "12,5", "24"]);
  await expect(page.getByRole("columnheader", { name: "Reposición" })).toBeVisible();

  // The values stay when the dialog opens again.
  await page.getByRole("button", { name: "Fijar mínimo" }).click();
  await expect(page.getByLabel("Cantidad mínima *")).toHaveValue("12,5");
  await page.getByLabel("Cantidad mínima *").fill("4");
  await page.getByRole("button", { name: "Guardar mínimo" }).click();
  await expect(page.getByText("Sin productos bajo mínimo.")).toBeVisible();
  const stock = await serverStock(tarvik.apiUrl, account, oil, warehouse);
  expect([stock?.cantidad, stock?.minimo]).toEqual([10, 4]);

  await forceOnline(page, false);
  await expect(page.getByText("Este módulo requiere conexión a Internet.")).toBeVisible();
});

test("the stock alerts open on the figures kept from the last visit, marked with their time, until the server's come", async ({
  page,
  tarvik,
}) => {
  const warehouse = await createWarehouse(page, "Tienda Centro");
  const oil = await stockedProduct(page, "Aceite", warehouse, { cantidad: 10, minimo: 12 });
  await workIn(page, warehouse);
  await sidebarLink(page, "Alertas de stock").click();
  await expect(stockRow(page, "Aceite").getByRole("cell")).toHaveText(["Aceite", "10", "12"]);
  await expect(page.getByText(/^Cifras de/)).toHaveCount(0);

  // Another client raises the minimum; the server then takes its time with the next figures.
  await setServerStock(tarvik.apiUrl, account, oil, {
    warehouse_id: warehouse,
    cantidad: 10,
    minimo: 15,
  });
  await tarvik.fault({
    method: "GET",
    path: "/api/v1/metrics/inventory",
    count: 1,
    action: "delay",
    delay_ms: 8000,
  });
  await page.reload();
  await expect(page.getByText(/^Cifras de las \d\d:\d\d; actualizando…$/)).toBeVisible();
  await expect(stockRow(page, "Aceite").getByRole("cell")).toHaveText(["Aceite", "10", "12"]);

  await expect(stockRow(page, "Aceite").getByRole("cell")).toHaveText(["Aceite", "10", "15"], {
    timeout: 20_000,
  });
  await expect(page.getByText(/^Cifras de/)).toHaveCount(0);
});

test("a transfer beyond what the origin holds is refused with the shortage, a valid one moves stock", async ({
  page,
  tarvik,
}) => {
  const centro = await createWarehouse(page, "Tienda Centro");
  const playa = await createWarehouse(page, "Tienda Playa");
  const oil = await stockedProduct(page, "Aceite", centro, { cantidad: 10 });
  await workIn(page, centro);

  await sidebarLink(page, "Traslados").click();
  await expect(page.getByText("No hay traslados.")).toBeVisible();
  await page.getByRole("link", { name: "Nuevo traslado" }).click();
  await choose(page, "Selecciona el destino", "Tienda Centro");
  await page.getByRole("button", { name: "Trasladar" }).click();
  await expect(page.getByText("El destino debe ser distinto del origen.")).toBeVisible();
  await page.getByRole("combobox", { name: "Almacén destino" }).click();
  await page.getByPlaceholder("Selecciona el destino").fill("Playa");
  await page.getByRole("option", { name: /Tienda Playa/ }).click();
  await choose(page, "Selecciona el producto", "Aceite");
  await page.getByLabel("Cantidad *").fill("15");
  await page.getByRole("button", { name: "Trasladar" }).click();
  await expect(
    page.getByRole("alert").filter({ hasText: "disponible 10, solicitado 15" }),
  ).toBeVisible();
  await expect(page.getByLabel("Cantidad *")).toHaveValue("15");

  await page.getByLabel("Cantidad *").fill("4");
  await page.getByRole("button", { name: "Trasladar" }).click();
  await expect(page.getByText("Traslado realizado.")).toBeVisible();
  await expect(page).toHaveURL(/\/inventory\/warehouse-transfers$/);
  await expect(stockRow(page, "Aceite").getByRole("cell").nth(2)).toHaveText("4");
  expect((await serverStock(tarvik.apiUrl, account, oil, centro))?.cantidad).toBe(6);
  expect((await serverStock(tarvik.apiUrl, account, oil, playa))?.cantidad).toBe(4);

  await page.goto("/inventory");
  await syncButton(page).click();
  await expect(stockRow(page, "Aceite").getByRole("cell").last()).toHaveText("6");
});

test("a unit made on the spot is given to the product online, and offline is refused, never queued", async ({
  page,
}) => {
  const warehouse = await createWarehouse(page, "Tienda Centro");
  await stockedProduct(page, "Aceite", warehouse, { cantidad: 7 });
  await workIn(page, warehouse);
  await openQuickStock(page);
  await choose(page, "Selecciona el producto", "Aceite");
  const makeUnit = async (name: string, factor: string) => {
    await page.getByRole("button", { name: "Añadir otra unidad" }).click();
    await page.getByLabel("Elige una unidad").selectOption({ label: "Crear una unidad nueva…" });
    await page.locator("#new-unit-name").fill(name);
    await page.locator("#new-unit-factor").fill(factor);
    await page.getByRole("button", { name: "Crear y añadir" }).click();
  };

  await makeUnit("caja", "12");
  await expect(page.getByLabel("Unidad", { exact: true }).locator("option:checked")).toHaveText(
    "caja (×12)",
  );

  await forceOnline(page, false);
  await expect(page.getByText(/^Sin conexión/).first()).toBeVisible();
  await makeUnit("lata", "6");
  await expect(page.getByText("Sin conexión: no se pueden añadir unidades.")).toBeVisible();
  expect((await invokeCore(page, "outbox.queued")).result).toEqual([]);
});
