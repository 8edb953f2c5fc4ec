// The till: products found by their barcode or SKU as a scanner types them, a sale made with the
// keys alone, and its printed ticket read back from the PDF the print makes.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import type { Page } from "@playwright/test";
import { createWarehouse, serverGet } from "./catalogue-helpers";
import {
  expect,
  forceOnline,
  invokeCore,
  newAccount,
  registerBusiness,
  sendNow,
  test,
  type Account,
} from "./fixtures";

let account: Account;

test.beforeEach(async ({ page }) => {
  account = newAccount();
  await registerBusiness(page, account);
});

const RON = "7501234567893";
const COLA = "96385074";

async function product(
  page: Page,
  warehouseId: number,
  nombre: string,
  price: number,
  barcode: string | null,
): Promise<number> {
  const base = await invokeCore(page, "units.ensureBase", {});
  const created = await sendNow(page, {
    type: "product.quick_create",
    payload: {
      nombre,
      precio_venta: price,
      precio_compra: 0,
      precio_por_cantidad: null,
      base_unit_id: base.result.id,
      warehouse_id: warehouseId,
      cantidad: 20,
    },
  });
  expect(created.ok).toBe(true);
  const id = created.result.data.id;
  if (barcode) {
    const labelled = await sendNow(page, {
      type: "product.update",
      ids: { id },
      payload: { nombre, precio_venta: price, precio_por_cantidad: null, codigo_barras: barcode },
    });
    expect(labelled.ok).toBe(true);
  }
  return id;
}

// Three products in one warehouse, two with barcodes, all in the local cache.
async function openTill(page: Page) {
  const warehouseId = await createWarehouse(page, "Tienda Centro");
  const ron = await product(page, warehouseId, "Ron añejo", 12.5, RON);
  const cola = await product(page, warehouseId, "Cola", 1.25, COLA);
  const pan = await product(page, warehouseId, "Pan", 0.5, null);
  expect((await invokeCore(page, "sync.now")).ok).toBe(true);
  expect((await invokeCore(page, "activeWarehouse.set", { id: warehouseId })).ok).toBe(true);
  return { warehouseId, ron, cola, pan };
}

// As a USB scanner types: the characters a few milliseconds apart, then Enter.
async function scan(page: Page, code: string) {
  await page.keyboard.type(code, { delay: 5 });
  await page.keyboard.press("Enter");
}

const saleLine = (page: Page, index: number) => page.getByTestId("sale-line").nth(index);

// What the print put on paper: the page as printed to PDF at the ticket's own page size, its
// width in millimetres and its text.
async function printedTicket(page: Page) {
  await expect(page.locator("#ticket-print")).toHaveCount(1);
  const folder = mkdtempSync(path.join(os.tmpdir(), "tarvik-ticket-"));
  try {
    const file = path.join(folder, "ticket.pdf");
    writeFileSync(file, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
    const info = execFileSync("pdfinfo", [file], { encoding: "utf8" });
    const points = Number(/Page size:\s+([\d.]+) x/.exec(info)?.[1]);
    const text = execFileSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8" });
    return { widthMm: Math.round((points / 72) * 25.4), text: text.replace(/[ \t]+/g, " ") };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The print dialog would wait for a person; the test reads what was laid out for it instead.
async function holdPrints(page: Page) {
  await page.evaluate(() => {
    window.print = () => undefined;
  });
}

test("a sale of three products scanned and keyed offline is queued, printed as pending, and recorded once", async ({
  page,
  tarvik,
}) => {
  const shop = await openTill(page);
  await forceOnline(page, false);
  await page.goto("/erp/sales/quick");
  await expect(page.getByRole("combobox", { name: "Producto" })).toBeFocused();

  await scan(page, RON);
  await expect(saleLine(page, 0)).toContainText("Precio: 12,50cup");
  await expect(page.getByLabel("Cantidad").nth(0)).toHaveValue("1");
  await scan(page, RON);
  await expect(page.getByLabel("Cantidad").nth(0)).toHaveValue("2");
  await scan(page, `P-${shop.pan}`);
  await expect(saleLine(page, 1)).toContainText("Pan");
  await scan(page, COLA);
  await expect(saleLine(page, 2)).toContainText("Subtotal: 1,25cup");
  await scan(page, "7501234567890");
  await expect(
    page.getByText("No hay ningún producto con el código «7501234567890»."),
  ).toBeVisible();
  await expect(page.getByTestId("sale-line")).toHaveCount(3);
  await expect(page.getByTestId("sale-total")).toHaveText("26,75cup");

  await page.keyboard.press("F9");
  await expect(page.getByRole("dialog")).toContainText("total 26,75cup");
  await page.keyboard.press("Escape");
  await expect(page.getByRole("dialog")).toHaveCount(0);
  await page.keyboard.press("F9");
  await expect(page.getByRole("button", { name: "Registrar venta" })).toBeFocused();
  await page.keyboard.press("Enter");
  await expect(page.getByText(/Venta encolada/)).toBeVisible();

  await holdPrints(page);
  await page.getByRole("button", { name: "Imprimir ticket" }).click();
  const ticket = await printedTicket(page);
  expect(ticket.widthMm).toBe(80);
  for (const text of [
    "Bodega La Habana",
    "Almacén: Tienda Centro",
    `Vendedor: ${account.name}`,
    "Ron añejo",
    "2 unidad × 12,50cup = 25,00cup",
    "Pan",
    "1 unidad × 0,50cup = 0,50cup",
    "Cola",
    "1 unidad × 1,25cup = 1,25cup",
    "Total: 26,75cup",
    "Pendiente de enviar",
  ]) {
    expect(ticket.text).toContain(text);
  }
  expect(ticket.text).toMatch(/\d\d\/\d\d\/\d{4} \d\d:\d\d/);

  await forceOnline(page, null);
  await expect
    .poll(async () => (await serverGet(tarvik.apiUrl, account, "/sales")).data.length)
    .toBe(1);
  expect((await invokeCore(page, "sync.now")).ok).toBe(true);
  const sales = await serverGet(tarvik.apiUrl, account, "/sales");
  expect(sales.data).toHaveLength(1);
  expect(Number(sales.data[0].total)).toBe(26.75);
  expect(
    sales.data[0].items.map((item: { product_id: number; cantidad: number }) => [
      item.product_id,
      item.cantidad,
    ]),
  ).toEqual([
    [shop.ron, 2],
    [shop.pan, 1],
    [shop.cola, 1],
  ]);
});

test("a recorded sale's ticket carries its code on 80 and 58 mm paper", async ({ page }) => {
  await openTill(page);
  await page.goto("/erp/sales/quick");
  await expect(page.getByRole("combobox", { name: "Producto" })).toBeFocused();
  await scan(page, COLA);
  await expect(saleLine(page, 0)).toContainText("Subtotal: 1,25cup");
  await page.keyboard.press("F9");
  await page.keyboard.press("Enter");
  await expect(page.getByText("Venta registrada.")).toBeVisible();

  await holdPrints(page);
  await page.getByRole("button", { name: "Imprimir ticket" }).click();
  const fromToast = await printedTicket(page);
  const code = /Venta (V-\d+)/.exec(fromToast.text)?.[1];
  expect(code).toBeDefined();
  expect(fromToast.text).not.toContain("Pendiente de enviar");

  await page
    .getByRole("row")
    .filter({ hasText: /\d{4}-\d\d-\d\d/ })
    .first()
    .click();
  await expect(page.getByRole("heading", { name: code })).toBeVisible();
  await holdPrints(page);
  for (const width of [80, 58]) {
    await page.getByLabel("Papel del ticket").selectOption(String(width));
    await expect(page.getByLabel("Papel del ticket")).toHaveValue(String(width));
    // The sale's toast, with its own print button, may still be on show.
    await page.getByRole("main").getByRole("button", { name: "Imprimir ticket" }).click();
    const ticket = await printedTicket(page);
    expect(ticket.widthMm).toBe(width);
    for (const text of [
      "Bodega La Habana",
      "Almacén: Tienda Centro",
      `Vendedor: ${account.name}`,
      "Cola",
      "1 unidad × 1,25cup = 1,25cup",
      "Total: 1,25cup",
      `Venta ${code}`,
    ]) {
      expect(ticket.text).toContain(text);
    }
    await page.evaluate(() => window.dispatchEvent(new Event("afterprint")));
    await expect(page.locator("#ticket-print")).toHaveCount(0);
  }
});

test("a barcode is checked on the form, stored, found in the list and shown on the detail", async ({
  page,
}) => {
  const shop = await openTill(page);
  await page.goto(`/products/${shop.pan}/edit`);
  const barcode = page.getByLabel("Código de barras");
  await barcode.fill("7501234567890");
  await page.getByRole("button", { name: "Guardar cambios" }).click();
  await expect(
    page.getByText("El código de barras no es válido: su dígito de control no cuadra."),
  ).toBeVisible();
  await barcode.fill(RON);
  await page.getByRole("button", { name: "Guardar cambios" }).click();
  await expect(page.getByText("Ese código de barras ya está registrado.")).toBeVisible();
  await barcode.fill("036000291452");
  await page.getByRole("button", { name: "Guardar cambios" }).click();
  await expect(page.getByText("Producto actualizado.")).toBeVisible();

  expect((await invokeCore(page, "sync.now")).ok).toBe(true);
  await page.goto("/products?q=036000291452");
  await expect(page.getByRole("row").filter({ hasText: "Pan" })).toBeVisible();
  await expect(page.getByRole("row")).toHaveCount(2);
  await page.getByRole("row").filter({ hasText: "Pan" }).getByRole("link").first().click();
  await expect(page.getByText("Código de barras")).toBeVisible();
  await expect(page.getByText("036000291452")).toBeVisible();
});
