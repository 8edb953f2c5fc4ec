// Pictures of the home and the sales screens of the demo business in both palettes, at the two
// window sizes that bound the desktop window, for an administrator and a seller.
import { execFileSync } from "node:child_process";
import path from "node:path";
import type { Page } from "@playwright/test";
import {
  ARTIFACTS,
  expect,
  forceOnline,
  invokeCore,
  ROOT,
  SCREEN_SIZES,
  shootScreens,
  signIn,
  signOut,
  test,
} from "./fixtures";

test.use({ serverArgs: ["--demo"] });

async function shoot(page: Page, name: string) {
  await shootScreens(page, name);
  await page.setViewportSize(SCREEN_SIZES[0]);
}

async function pickProduct(page: Page, line: number, text: string) {
  await page.getByRole("combobox", { name: "Producto" }).nth(line).click();
  await page.getByRole("textbox", { name: "Producto" }).fill(text);
  await page.getByRole("listbox").getByRole("option").first().click();
}

// The month of the date exported from the metrics screen, kept under e2e-artifacts/workbooks.
async function exportMonth(page: Page, date: Date): Promise<string> {
  const day = date.toISOString().slice(0, 10);
  const first = new Date(Date.UTC(date.getUTCFullYear(), date.getUTCMonth(), 1));
  const label = new Intl.DateTimeFormat("es-ES", {
    day: "numeric",
    month: "short",
    year: "numeric",
    timeZone: "UTC",
  }).format(first);
  await page.getByLabel("Fecha").fill(`${day.slice(8, 10)}/${day.slice(5, 7)}/${day.slice(0, 4)}`);
  await page.getByLabel("Fecha").press("Enter");
  await expect(page.getByText(`${label} → `)).toBeVisible();
  const download = page.waitForEvent("download");
  await page.getByRole("button", { name: "Exportar mes (Excel)" }).click();
  const file = await download;
  expect(file.suggestedFilename()).toBe(`ventas-${day.slice(0, 7)}.xlsx`);
  const saved = path.join(ARTIFACTS, "workbooks", file.suggestedFilename());
  await file.saveAs(saved);
  return saved;
}

// The workbook as an independent reader shows it, rendered to a page and photographed whole.
async function shootWorkbook(page: Page, workbook: string) {
  const rendered = workbook.replace(/\.xlsx$/, ".html");
  execFileSync(path.join(ROOT, "scripts", "workbook-html"), [workbook, rendered]);
  await page.goto(`file://${rendered}`);
  await page.screenshot({
    path: path.join(ARTIFACTS, "screens", `workbook-${path.basename(workbook, ".xlsx")}.png`),
    fullPage: true,
  });
}

async function shootSalesScreens(page: Page, prefix: string) {
  await expect(page.getByText("Ingresos de la semana")).toBeVisible();
  await page.waitForTimeout(500);
  await shoot(page, `${prefix}home`);
  // The bottom of the home: quick actions and the area grid.
  await page.getByRole("main").evaluate((main) => main.scrollTo(0, main.scrollHeight));
  await shoot(page, `${prefix}home-areas`);

  await page.goto("/erp/sales/quick");
  await expect(page.getByRole("heading", { name: "Generar venta" })).toBeVisible();
  await pickProduct(page, 0, "a");
  await page.getByLabel("Cantidad").nth(0).fill("2");
  await page.getByRole("button", { name: "Añadir línea" }).click();
  await pickProduct(page, 1, "e");
  await page.getByLabel("Cantidad").nth(1).fill("1,5");
  await expect(page.getByTestId("sale-total")).not.toHaveText("0,00cup");
  await shoot(page, `${prefix}quick-sale`);

  await page.goto("/erp/sales");
  const rows = page.getByRole("row").filter({ hasText: /cup/ });
  await expect(rows.first()).toBeVisible();
  await shoot(page, `${prefix}sales-list`);
  await rows.first().getByRole("link").first().click();
  await expect(page.getByRole("heading", { name: "Líneas" })).toBeVisible();
  await shoot(page, `${prefix}sale-detail`);

  await page.goto("/erp/sales/metrics");
  await expect(page.getByRole("heading", { name: "Métricas de ventas" })).toBeVisible();
}

test("home and sales screens for an administrator and a seller", async ({ page }) => {
  test.setTimeout(300_000);
  await signIn(page, "admin@demo.tarvik.es", "demo-admin-2024");
  await shootSalesScreens(page, "");
  await page.getByRole("button", { name: "Mes", exact: true }).click();
  await expect(page.getByRole("button", { name: "Exportar mes (Excel)" })).toBeVisible();
  await expect(page.getByText("Ingresos del periodo")).toBeVisible();
  await page.waitForTimeout(500);
  await shoot(page, "metrics");
  await page.getByRole("main").evaluate((main) => main.scrollTo(0, main.scrollHeight));
  await shoot(page, "metrics-rankings");
  await page.getByRole("button", { name: "Día", exact: true }).click();
  await expect(page.getByRole("main").getByText("Ventas", { exact: true })).toBeVisible();
  await shoot(page, "metrics-day");
  // Last month is full of the demo's sales; May shows what a month without sales gives.
  await page.getByRole("button", { name: "Mes", exact: true }).click();
  const today = new Date();
  const lastMonth = new Date(Date.UTC(today.getFullYear(), today.getMonth() - 1, 15));
  const may = new Date(Date.UTC(today.getFullYear(), 4, 15));
  const workbooks = [await exportMonth(page, lastMonth), await exportMonth(page, may)];

  // Offline, a sale just queued waits above the connection-required panel until a sync sends it.
  await forceOnline(page, false);
  await page.goto("/erp/sales/quick");
  await page.getByRole("combobox", { name: "Almacén" }).click();
  await page.getByRole("textbox", { name: "Selecciona el almacén" }).fill("Centro");
  await page.getByRole("listbox").getByRole("option").first().click();
  await pickProduct(page, 0, "a");
  await page.getByLabel("Cantidad").nth(0).fill("1");
  await page.getByRole("button", { name: "Crear venta" }).click();
  await page.getByRole("button", { name: "Registrar venta" }).click();
  await expect(page.getByRole("region", { name: "Pendientes de enviar" })).toContainText("En cola");
  await shoot(page, "sales-list-offline");
  await forceOnline(page, null);
  expect((await invokeCore(page, "sync.now")).ok).toBe(true);
  await expect(page.getByRole("region", { name: "Pendientes de enviar" })).toHaveCount(0);

  // The seller's pictures start without the administrator's download notices.
  await expect(page.getByText(/^Descargado/)).toHaveCount(0);
  await signOut(page);
  await signIn(page, "luis@demo.tarvik.es", "demo-ventas-2024");
  await shootSalesScreens(page, "seller-");
  await expect(page.getByText("Ingresos de hoy")).toBeVisible();
  await shoot(page, "seller-metrics");
  await page.getByRole("button", { name: "Semana", exact: true }).click();
  await expect(page.getByText("Ingresos del periodo")).toBeVisible();
  await page.waitForTimeout(500);
  await shoot(page, "seller-metrics-week");

  for (const workbook of workbooks) await shootWorkbook(page, workbook);
});
