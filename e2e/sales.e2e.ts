import { readFileSync } from "node:fs";
import type { Page } from "@playwright/test";
import { createSeller, createWarehouse, serverGet } from "./catalogue-helpers";
import {
  expect,
  forceOnline,
  invokeCore,
  newAccount,
  registerBusiness,
  sendNow,
  signIn,
  signOut,
  test,
  type Account,
} from "./fixtures";

let account: Account;

test.beforeEach(async ({ page }) => {
  account = newAccount();
  await registerBusiness(page, account);
});

async function productWithStock(
  page: Page,
  warehouseId: number,
  nombre: string,
  price: number,
  cantidad: number,
): Promise<number> {
  const base = await invokeCore(page, "units.ensureBase", {});
  expect(base.ok).toBe(true);
  const reply = await sendNow(page, {
    type: "product.quick_create",
    payload: {
      nombre,
      precio_venta: price,
      precio_compra: 0,
      precio_por_cantidad: null,
      base_unit_id: base.result.id,
      warehouse_id: warehouseId,
      cantidad,
    },
  });
  expect(reply.ok).toBe(true);
  return reply.result.data.id;
}

async function stockOf(tarvikApi: string, productId: number): Promise<number> {
  const answer = await serverGet(tarvikApi, account, `/products/${productId}`);
  return Number(answer.data.stocks[0].cantidad);
}

// A shop with one warehouse, two products in stock, and the warehouse chosen as active.
async function openShop(page: Page) {
  const warehouseId = await createWarehouse(page, "Tienda Centro");
  const arroz = await productWithStock(page, warehouseId, "Arroz", 2, 10);
  const frijol = await productWithStock(page, warehouseId, "Frijol", 3.5, 5);
  const aceite = await productWithStock(page, warehouseId, "Aceite", 12.5, 4);
  expect((await invokeCore(page, "sync.now")).ok).toBe(true);
  expect((await invokeCore(page, "activeWarehouse.set", { id: warehouseId })).ok).toBe(true);
  return { warehouseId, arroz, frijol, aceite };
}

async function pickProduct(page: Page, line: number, text: string, option: string) {
  await page.getByRole("combobox", { name: "Producto" }).nth(line).click();
  await page.getByRole("textbox", { name: "Producto" }).fill(text);
  await page.getByRole("option", { name: new RegExp(option) }).click();
}

async function sellLine(page: Page, line: number, text: string, option: string, qty: string) {
  await pickProduct(page, line, text, option);
  await page.getByLabel("Cantidad").nth(line).fill(qty);
}

async function openQuickSale(page: Page) {
  await page.goto("/erp/sales/quick");
  await expect(page.getByRole("heading", { name: "Generar venta" })).toBeVisible();
}

test("a seller sells two lines from the fixed warehouse; stock falls and the sale is listed", async ({
  page,
  tarvik,
}) => {
  const shop = await openShop(page);
  await createSeller(page, shop.warehouseId, "luis@example.com", "secreto123");
  await signOut(page);
  await signIn(page, "luis@example.com", "secreto123");
  await expect(page.getByRole("heading", { name: /Hola/ })).toBeVisible();

  await openQuickSale(page);
  await expect(page.getByText("Selecciona el almacén")).toHaveCount(0);
  await sellLine(page, 0, "Arr", "Arroz.*2.00cup", "3");
  await page.getByRole("button", { name: "Añadir línea" }).click();
  await sellLine(page, 1, "Fri", "Frijol.*3.50cup", "1,5");
  await expect(page.getByTestId("sale-total")).toHaveText("11,25cup");
  await page.getByRole("button", { name: "Crear venta" }).click();
  await expect(page.getByRole("dialog")).toContainText("total 11,25cup");
  await page.getByRole("button", { name: "Registrar venta" }).click();
  await expect(page.getByText("Venta registrada.")).toBeVisible();
  await expect(page).toHaveURL(/\/erp\/sales$/);

  expect(await stockOf(tarvik.apiUrl, shop.arroz)).toBe(7);
  expect(await stockOf(tarvik.apiUrl, shop.frijol)).toBe(3.5);
  const row = page.getByRole("row").filter({ hasText: /V-\d+/ });
  await expect(row).toHaveCount(1);
  await expect(row).toContainText("11,25cup");
  await row.getByRole("link").first().click();
  await expect(page.getByRole("heading", { name: /^V-\d+$/ })).toBeVisible();
  await expect(page.getByText("CUP", { exact: true })).toBeVisible();
  await expect(page.getByRole("row").filter({ hasText: "Arroz" })).toContainText("3");
  await expect(page.getByRole("row").filter({ hasText: "Frijol" })).toContainText("1,5");
});

test("a product with a very long name keeps its line's unit and quantity in sight", async ({
  page,
}) => {
  const warehouseId = await createWarehouse(page, "Tienda Centro");
  const name = "Aceite de girasol refinado en botella de vidrio retornable ".repeat(3).trim();
  await productWithStock(page, warehouseId, name, 2, 10);
  expect((await invokeCore(page, "sync.now")).ok).toBe(true);
  expect((await invokeCore(page, "activeWarehouse.set", { id: warehouseId })).ok).toBe(true);

  await openQuickSale(page);
  await pickProduct(page, 0, "girasol", "Aceite de girasol");
  const product = page.getByRole("combobox", { name: "Producto" }).first();
  await expect(product).toHaveAttribute("aria-expanded", "false");
  await expect(product.locator("span[title]")).toHaveAttribute("title", name);
  const line = page.getByTestId("sale-line");
  for (const field of [page.getByLabel("Unidad", { exact: true }), page.getByLabel("Cantidad")]) {
    await expect(field).toBeInViewport();
    const [box, lineBox] = await Promise.all([field.boundingBox(), line.boundingBox()]);
    expect(box!.x + box!.width).toBeLessThanOrEqual(lineBox!.x + lineBox!.width);
  }
  await page.getByLabel("Cantidad").fill("2");
  await expect(page.getByTestId("sale-total")).toHaveText("4,00cup");
});

test("a seller's unit for a product is refused by the server; the sale being written stays as it was", async ({
  page,
  tarvik,
}) => {
  const shop = await openShop(page);
  const caja = await sendNow(page, {
    type: "unit.create",
    payload: { nombre: "caja", factor: 12 },
  });
  expect(caja.ok).toBe(true);
  await createSeller(page, shop.warehouseId, "luis@example.com", "secreto123");
  await signOut(page);
  await signIn(page, "luis@example.com", "secreto123");
  await expect(page.getByRole("heading", { name: /Hola/ })).toBeVisible();

  await openQuickSale(page);
  await sellLine(page, 0, "Arr", "Arroz", "3");
  const unit = page.getByLabel("Unidad", { exact: true });
  const baseUnit = await unit.inputValue();
  await page.getByRole("button", { name: "Añadir otra unidad" }).click();
  await page.getByLabel("Elige una unidad").selectOption({ label: "caja (×12)" });

  await expect(page.getByText("No tienes permiso para hacer esto.")).toBeVisible();
  await expect(unit).toHaveValue(baseUnit);
  await expect(unit.getByRole("option")).toHaveText(["Unidad base", "unidad"]);
  await expect(page.getByLabel("Cantidad")).toHaveValue("3");
  await expect(page.getByTestId("sale-total")).toHaveText("6,00cup");
  const arroz = await serverGet(tarvik.apiUrl, account, `/products/${shop.arroz}`);
  expect(arroz.data.unidades.map((u: { nombre: string }) => u.nombre)).toEqual(["unidad"]);

  // The refusal leaves the sale fit to be made in the unit it had.
  await page.getByRole("button", { name: "Cancelar" }).click();
  await page.getByRole("button", { name: "Crear venta" }).click();
  await page.getByRole("button", { name: "Registrar venta" }).click();
  await expect(page.getByText("Venta registrada.")).toBeVisible();
  expect(await stockOf(tarvik.apiUrl, shop.arroz)).toBe(7);
});

test("offline the sale is queued, the list asks for a connection, and back online it exists once", async ({
  page,
  tarvik,
}) => {
  const shop = await openShop(page);
  await openQuickSale(page);
  // Offline from the start: the product, never picked before, and its price come from the cache.
  await forceOnline(page, false);
  await sellLine(page, 0, "arroz", "Arroz", "2");
  await expect(page.getByRole("main")).toContainText("4,00");
  await page.getByRole("button", { name: "Crear venta" }).click();
  await page.getByRole("button", { name: "Registrar venta" }).click();
  await expect(
    page.getByText("Venta encolada. Se procesará al reconectar. Revisa «Sincronización» si falla."),
  ).toBeVisible();
  await expect(page.getByText("Este módulo requiere conexión a Internet.")).toBeVisible();

  await forceOnline(page, null);
  await expect(page.getByRole("heading", { name: "Ventas" })).toBeVisible();
  await expect
    .poll(async () => (await serverGet(tarvik.apiUrl, account, "/sales")).data.length)
    .toBe(1);
  expect(await stockOf(tarvik.apiUrl, shop.arroz)).toBe(8);
});

async function recordSale(page: Page) {
  await page.getByRole("button", { name: "Crear venta" }).click();
  await page.getByRole("button", { name: "Registrar venta" }).click();
  await expect(page).toHaveURL(/\/erp\/sales$/);
}

test("offline the list shows the sales queued here above the panel; sent, they are listed as sales", async ({
  page,
}) => {
  await openShop(page);
  await forceOnline(page, false);
  const queued = page.getByRole("region", { name: "Pendientes de enviar" });
  const queuedRow = (text: string) => queued.getByRole("row").filter({ hasText: text });

  await openQuickSale(page);
  await sellLine(page, 0, "arroz", "Arroz", "2");
  await recordSale(page);
  await expect(queuedRow("4,00cup")).toContainText(/Tienda Centro\s*1\s*4,00cup\s*En cola/);
  await expect(page.getByText("Este módulo requiere conexión a Internet.")).toBeVisible();

  await openQuickSale(page);
  await sellLine(page, 0, "Fri", "Frijol", "1,5");
  await page.getByRole("button", { name: "Añadir línea" }).click();
  await sellLine(page, 1, "Ace", "Aceite", "1");
  await recordSale(page);
  // Only 4 of Aceite are in stock: the server will refuse this one.
  await openQuickSale(page);
  await sellLine(page, 0, "Ace", "Aceite", "9");
  await recordSale(page);
  await expect(queued.getByRole("row")).toHaveCount(4);
  await expect(queuedRow("17,75cup")).toContainText(/Tienda Centro\s*2\s*17,75cup\s*En cola/);
  await expect(queuedRow("112,50cup")).toContainText("En cola");
  await expect(queued.getByRole("link", { name: "Sincronización" }).first()).toHaveAttribute(
    "href",
    "/sync",
  );
  await expect(page.getByText("Este módulo requiere conexión a Internet.")).toBeVisible();

  await forceOnline(page, null);
  expect((await invokeCore(page, "sync.now")).ok).toBe(true);
  const recorded = page.getByRole("row").filter({ hasText: /V-\d+/ });
  await expect(recorded).toHaveCount(2);
  await expect(recorded.filter({ hasText: "4,00cup" })).toHaveCount(1);
  await expect(recorded.filter({ hasText: "17,75cup" })).toHaveCount(1);
  await expect(queued.getByRole("row")).toHaveCount(2);
  await expect(queuedRow("112,50cup")).toContainText("Falló");
  await expect(queuedRow("112,50cup")).toContainText("No hay existencias suficientes.");
});

test("a sale whose send loses the connection is announced as queued, and is recorded once", async ({
  page,
  tarvik,
}) => {
  const shop = await openShop(page);
  await openQuickSale(page);
  await sellLine(page, 0, "Arr", "Arroz", "2");
  // Every try drops until the faults are taken back: the HTTP client sends a request again on
  // another connection when one it reused dies, a few times over.
  await tarvik.fault({ method: "POST", path: "/api/v1/sales", count: 1000, action: "drop" });
  await page.getByRole("button", { name: "Crear venta" }).click();
  await page.getByRole("button", { name: "Registrar venta" }).click();
  await expect(
    page.getByText("Venta encolada. Se procesará al reconectar. Revisa «Sincronización» si falla."),
  ).toBeVisible();
  await expect(page.getByText("Venta registrada.")).toHaveCount(0);
  expect((await serverGet(tarvik.apiUrl, account, "/sales")).data).toHaveLength(0);

  await tarvik.clearFaults();
  await expect
    .poll(
      async () => {
        await invokeCore(page, "sync.now");
        return (await serverGet(tarvik.apiUrl, account, "/sales")).data.length;
      },
      { timeout: 30_000 },
    )
    .toBe(1);
  expect(await stockOf(tarvik.apiUrl, shop.arroz)).toBe(8);
});

test("a shortage on one of three lines marks that line and records nothing", async ({
  page,
  tarvik,
}) => {
  const shop = await openShop(page);
  await openQuickSale(page);
  await sellLine(page, 0, "Arr", "Arroz", "1");
  await page.getByRole("button", { name: "Añadir línea" }).click();
  await sellLine(page, 1, "Fri", "Frijol", "9");
  await page.getByRole("button", { name: "Añadir línea" }).click();
  await sellLine(page, 2, "Ace", "Aceite", "1");
  await page.getByRole("button", { name: "Crear venta" }).click();
  await page.getByRole("button", { name: "Registrar venta" }).click();

  await expect(page.getByRole("alert")).toContainText("• Frijol: pediste 9 y hay 5");
  const lines = page.getByTestId("sale-line");
  await expect(lines.nth(1)).toHaveAttribute("aria-invalid", "true");
  await expect(lines.nth(0)).not.toHaveAttribute("aria-invalid", "true");
  await expect(lines.nth(2)).not.toHaveAttribute("aria-invalid", "true");
  expect(await stockOf(tarvik.apiUrl, shop.frijol)).toBe(5);
  expect((await serverGet(tarvik.apiUrl, account, "/sales")).data).toHaveLength(0);
});

test("bad quantities get a message on their line and nothing is sent", async ({ page }) => {
  await openShop(page);
  await openQuickSale(page);
  await pickProduct(page, 0, "Arr", "Arroz");
  for (const [quantity, message] of [
    ["0", "La cantidad debe ser mayor que 0."],
    ["-1", "La cantidad debe ser mayor que 0."],
    ["1e308", "Escribe la cantidad como número, por ejemplo 1,5."],
    ["1,2345", "La cantidad admite como máximo 3 decimales."],
    ["2000000000", "La cantidad no puede ser mayor que 1.000.000.000."],
  ]) {
    await page.getByLabel("Cantidad").first().fill(quantity);
    await page.getByRole("button", { name: "Crear venta" }).click();
    await expect(page.getByTestId("sale-line").first()).toContainText(message);
    await expect(page.getByRole("dialog")).toHaveCount(0);
  }
});

test("half a cent rounds up in the preview, the total and the sale the server records", async ({
  page,
  tarvik,
}) => {
  const shop = await openShop(page);
  await productWithStock(page, shop.warehouseId, "Sal", 0.95, 10);
  expect((await invokeCore(page, "sync.now")).ok).toBe(true);
  await openQuickSale(page);
  await sellLine(page, 0, "Sal", "Sal.*0.95cup", "1,5");
  await expect(page.getByTestId("sale-line").first()).toContainText("Subtotal: 1,43cup");
  await expect(page.getByTestId("sale-total")).toHaveText("1,43cup");
  await page.getByRole("button", { name: "Crear venta" }).click();
  await page.getByRole("button", { name: "Registrar venta" }).click();
  await expect(page).toHaveURL(/\/erp\/sales$/);

  const sales = await serverGet(tarvik.apiUrl, account, "/sales");
  expect(sales.data).toHaveLength(1);
  expect(Number(sales.data[0].total)).toBe(1.43);
  await expect(page.getByRole("row").filter({ hasText: /V-\d+/ })).toContainText("1,43cup");
});

test("a three-line sale from the keyboard alone", async ({ page, tarvik }) => {
  const shop = await openShop(page);
  await openQuickSale(page);
  await expect(page.getByRole("combobox", { name: "Producto" })).toBeFocused();
  for (const [index, [text, quantity]] of [
    ["Arr", "2"],
    ["Fri", "1"],
    ["Ace", "1"],
  ].entries()) {
    if (index > 0) {
      await page.keyboard.press("F2");
      await expect(page.getByRole("combobox", { name: "Producto" }).nth(index)).toBeFocused();
    }
    await page.keyboard.type(text);
    await expect(page.getByRole("listbox").getByRole("option").first()).toBeVisible();
    await page.keyboard.press("Enter");
    await expect(page.getByLabel("Cantidad").nth(index)).toBeFocused();
    await page.keyboard.type(quantity);
  }
  await expect(page.getByTestId("sale-total")).toHaveText("20,00cup");
  await page.keyboard.press("F9");
  await expect(page.getByRole("button", { name: "Registrar venta" })).toBeFocused();
  await page.keyboard.press("Enter");
  await expect(page.getByText("Venta registrada.")).toBeVisible();
  expect(await stockOf(tarvik.apiUrl, shop.aceite)).toBe(3);
});

test("a manager switches day, week and month and exports May as a workbook", async ({ page }) => {
  await openShop(page);
  await page.goto("/erp/sales/metrics");
  await expect(page.getByRole("heading", { name: "Métricas de ventas" })).toBeVisible();
  for (const kind of ["Semana", "Mes", "Día"]) {
    await page.getByRole("button", { name: kind, exact: true }).click();
    await expect(page.getByText("Ingresos", { exact: true })).toBeVisible();
  }
  await expect(page.getByRole("button", { name: "Exportar mes (Excel)" })).toHaveCount(0);
  await page.getByRole("button", { name: "Mes", exact: true }).click();
  await page.getByLabel("Fecha").fill("15/05/2026");
  await page.getByLabel("Fecha").press("Enter");
  await expect(page.getByText(/1 may 2026 → 31 may 2026/)).toBeVisible();

  const download = page.waitForEvent("download");
  await page.getByRole("button", { name: "Exportar mes (Excel)" }).click();
  const file = await download;
  expect(file.suggestedFilename()).toBe("ventas-2026-05.xlsx");
  const bytes = readFileSync(await file.path());
  expect(bytes.subarray(0, 2).toString("latin1")).toBe("PK");
  await expect(page.getByText("Descargado «ventas-2026-05.xlsx»", { exact: false })).toBeVisible();

  // The date reads day first, and a day that does not exist is refused in words.
  await expect(page.getByLabel("Fecha")).toHaveValue("15/05/2026");
  await page.getByLabel("Fecha").fill("31/02/2026");
  await page.getByLabel("Fecha").press("Enter");
  await expect(
    page.getByText("Escribe la fecha como día/mes/año, por ejemplo 17/12/2026."),
  ).toBeVisible();
  await expect(page.getByText(/1 may 2026 → 31 may 2026/)).toBeVisible();
});
