// Pictures of the inventory screens in both palettes, at the two window sizes that bound the
// desktop window, for an administrator and a seller.
import type { Page } from "@playwright/test";
import { createSeller, createWarehouse } from "./catalogue-helpers";
import {
  expect,
  forceOnline,
  invokeCore,
  newAccount,
  registerBusiness,
  SCREEN_SIZES,
  sendNow,
  shootScreens,
  signIn,
  signOut,
  test,
} from "./fixtures";
import { choose, giveBox, stockedProduct, workIn } from "./inventory-helpers";

async function shoot(page: Page, name: string) {
  await shootScreens(page, name);
  await page.setViewportSize(SCREEN_SIZES[0]);
}

test("inventory screens for an administrator and a seller", async ({ page }) => {
  test.setTimeout(240_000);
  await registerBusiness(page, newAccount());
  const centro = await createWarehouse(page, "Tienda Centro");
  const playa = await createWarehouse(page, "Tienda Playa");
  const oil = await stockedProduct(page, "Aceite de oliva", centro, { cantidad: 10, minimo: 50 });
  await giveBox(page, oil);
  for (let n = 1; n <= 55; n += 1) {
    await stockedProduct(page, `Producto ${String(n).padStart(2, "0")}`, centro, {
      cantidad: n * 1.5,
    });
  }
  await sendNow(page, {
    type: "warehouse_transfer.create",
    payload: {
      product_id: oil,
      from_warehouse_id: centro,
      to_warehouse_id: playa,
      cantidad: 2,
    },
  });
  await createSeller(page, centro, "luis@example.com", "secreto123");
  await workIn(page, centro);

  await page.goto("/inventory/quick-stock");
  await forceOnline(page, false);
  // The screen queues only once it knows it is offline; the banner says it does.
  await expect(page.getByText(/^Sin conexión/)).toBeVisible();
  await choose(page, "Selecciona el producto", "Aceite de oliva");
  await page.getByLabel("Unidad", { exact: true }).selectOption({ label: "caja (×12)" });
  await page.getByLabel("Cantidad a añadir *").fill("2");
  await expect(page.getByTestId("stock-preview")).toBeVisible();
  await shoot(page, "quick-stock");
  await page.getByRole("button", { name: "Añadir existencias" }).click();
  await expect(page.getByText("Cambio encolado. Se aplicará al reconectar.")).toBeVisible();
  await choose(page, "Selecciona el producto", "Aceite de oliva");
  await expect(page.getByRole("main").getByText("+24 en cola")).toBeVisible();
  await shoot(page, "quick-stock-queued");
  await page.goto("/inventory");
  await expect(page.getByText("+24 en cola")).toBeVisible();
  await shoot(page, "stock-list");
  await page.goto("/inventory/stock-alerts");
  await expect(page.getByText("Este módulo requiere conexión a Internet.")).toBeVisible();
  await shoot(page, "connection-required");
  await forceOnline(page, true);

  await page.goto("/inventory/stock-alerts");
  await expect(page.getByRole("row").filter({ hasText: "Aceite de oliva" })).toBeVisible();
  await shoot(page, "stock-alerts");
  await page.getByRole("button", { name: "Fijar mínimo" }).click();
  await page.getByRole("button", { name: "Guardar mínimo" }).click();
  await expect(page.getByText("Selecciona el producto.")).toBeVisible();
  await shoot(page, "minimum-dialog");
  await page.keyboard.press("Escape");

  await page.goto("/inventory/warehouse-transfers");
  await expect(page.getByRole("row").filter({ hasText: "Aceite de oliva" })).toBeVisible();
  await shoot(page, "transfers");
  await page.getByRole("link", { name: "Nuevo traslado" }).click();
  await choose(page, "Selecciona el destino", "Tienda Playa");
  await choose(page, "Selecciona el producto", "Aceite de oliva");
  await page.getByLabel("Cantidad *").fill("500");
  await page.getByRole("button", { name: "Trasladar" }).click();
  await expect(page.getByRole("alert").filter({ hasText: "solicitado 500" })).toBeVisible();
  await shoot(page, "transfer-form");

  await signOut(page);
  await signIn(page, "luis@example.com", "secreto123");
  await expect(page.getByRole("button", { name: "Cuenta" })).toBeVisible();
  await invokeCore(page, "sync.now");
  for (const [route, name] of [
    ["/inventory", "seller-stock-list"],
    ["/inventory/quick-stock", "seller-quick-stock"],
    ["/inventory/stock-alerts", "seller-stock-alerts"],
    ["/inventory/warehouse-transfers", "seller-transfers"],
    ["/inventory/warehouse-transfers/new", "seller-transfer-form"],
  ]) {
    await page.goto(route);
    await expect(page.getByRole("main")).not.toBeEmpty();
    await page.waitForTimeout(500);
    await shoot(page, name);
  }
});
