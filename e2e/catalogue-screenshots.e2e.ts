// Pictures of the catalogue and people screens in both palettes, at the two window sizes that
// bound the desktop window, for an administrator and a seller; and the smallest window keeps a
// long list in one scroll area with its pagination in sight.
import type { Page } from "@playwright/test";
import { createSeller, createWarehouse } from "./catalogue-helpers";
import {
  expect,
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

// Only the table scrolls: the page itself does not, and the pagination is inside the window.
async function expectOneScrollArea(page: Page) {
  await page.setViewportSize({ width: 900, height: 600 });
  const main = page.locator("main");
  await expect
    .poll(() => main.evaluate((element) => element.scrollHeight - element.clientHeight))
    .toBeLessThanOrEqual(0);
  await expect(page.getByRole("button", { name: "Siguiente" })).toBeInViewport({ ratio: 1 });
}

test("catalogue and people screens for an administrator and a seller", async ({ page }) => {
  test.setTimeout(240_000);
  await registerBusiness(page, newAccount());
  const base = (await invokeCore(page, "units.ensureBase", {})).result.id;
  await sendNow(page, {
    type: "unit.create",
    payload: { nombre: "caja", factor: 12 },
  });
  const warehouse = await createWarehouse(page, "Tienda Centro");
  for (let n = 1; n <= 28; n += 1) {
    await createWarehouse(page, `Almacén ${String(n).padStart(2, "0")}`);
    await sendNow(page, {
      type: "product.create",
      payload: {
        nombre: `Producto ${String(n).padStart(2, "0")}`,
        precio_venta: n * 1.5,
        precio_compra: n,
        precio_por_cantidad: n % 3 === 0 ? n * 1.25 : null,
        base_unit_id: base,
      },
    });
  }
  await createSeller(page, warehouse, "luis@example.com", "secreto123");
  await invokeCore(page, "sync.now");

  await page.goto("/warehouses");
  await expect(page.getByRole("row").filter({ hasText: "Almacén 01" })).toBeVisible();
  await expectOneScrollArea(page);
  await shootScreens(page, "warehouses");
  await page.getByPlaceholder("Buscar por código o nombre…").fill("Tienda");
  await page
    .getByRole("row")
    .filter({ hasText: "Tienda Centro" })
    .getByRole("link")
    .first()
    .click();
  await expect(page.getByRole("heading", { name: "Tienda Centro" })).toBeVisible();
  await shootScreens(page, "warehouse-detail");
  await page.getByRole("link", { name: "Editar" }).click();
  await expect(page.getByLabel("Nombre *")).toHaveValue("Tienda Centro");
  await shootScreens(page, "warehouse-form");

  await page.goto("/products");
  await expect(page.getByRole("row").filter({ hasText: "Producto 01" })).toBeVisible();
  await expectOneScrollArea(page);
  await shootScreens(page, "products");
  await page.getByRole("row").filter({ hasText: "Producto 03" }).getByRole("link").first().click();
  await expect(page.getByText("Base", { exact: true })).toBeVisible();
  await shootScreens(page, "product-detail");
  await page.getByRole("link", { name: "Editar" }).click();
  await expect(page.getByLabel("Unidad base")).toHaveValue("unidad");
  await shootScreens(page, "product-form");
  await page.goto("/products/quick");
  await page.getByLabel("Nombre *").fill("Ron añejo");
  await page.getByLabel("Precio de venta *").fill("20,5");
  await page.getByLabel("Stock mínimo").fill("3");
  await page.getByRole("button", { name: "Crear producto" }).click();
  await expect(
    page.getByText("El almacén es obligatorio si indicas stock o mínimo."),
  ).toBeVisible();
  await shootScreens(page, "quick-product");

  await page.goto("/users");
  await expect(page.getByRole("row").filter({ hasText: "Luis Pérez" })).toBeVisible();
  await shootScreens(page, "users");
  await page.getByRole("row").filter({ hasText: "Luis Pérez" }).getByRole("link").first().click();
  await expect(page.getByText("Registrar ventas", { exact: true }).first()).toBeVisible();
  await shootScreens(page, "user-detail");
  await page.getByRole("link", { name: "Editar" }).click();
  await expect(page.getByLabel("Nombre *")).toHaveValue("Luis Pérez");
  await expect(page.getByLabel("Almacén *").locator("option:checked")).toHaveText("Tienda Centro");
  await shootScreens(page, "user-form");

  await page.setViewportSize(SCREEN_SIZES[0]);
  await signOut(page);
  await signIn(page, "luis@example.com", "secreto123");
  await expect(page.getByRole("button", { name: "Cuenta" })).toBeVisible();
  await invokeCore(page, "sync.now");
  await page.goto("/products");
  await expect(page.getByRole("row").filter({ hasText: "Producto 01" })).toBeVisible();
  await expectOneScrollArea(page);
  await shootScreens(page, "seller-products");
  await page.getByRole("row").filter({ hasText: "Producto 03" }).getByRole("link").first().click();
  await expect(page.getByRole("heading", { name: "Producto 03" })).toBeVisible();
  await shootScreens(page, "seller-product-detail");
  await page.goto("/products/quick");
  await expect(page.getByText("Sin acceso para crear productos.")).toBeVisible();
  await shootScreens(page, "seller-quick-product");
});
