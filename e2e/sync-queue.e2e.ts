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

// One warehouse with "Arroz" in stock, chosen as the active one.
async function openShop(page: Page) {
  const warehouseId = await createWarehouse(page, "Tienda Centro");
  const base = await invokeCore(page, "units.ensureBase", {});
  expect(base.ok).toBe(true);
  const product = await sendNow(page, {
    type: "product.quick_create",
    payload: {
      nombre: "Arroz",
      precio_venta: 2,
      precio_compra: 0,
      precio_por_cantidad: null,
      base_unit_id: base.result.id,
      warehouse_id: warehouseId,
      cantidad: 50,
    },
  });
  expect(product.ok).toBe(true);
  expect((await invokeCore(page, "sync.now")).ok).toBe(true);
  expect((await invokeCore(page, "activeWarehouse.set", { id: warehouseId })).ok).toBe(true);
  return { warehouseId };
}

// The product is picked first: its search asks the server. `beforeSubmit` may then cut the
// connection.
async function sellArroz(page: Page, quantity: string, beforeSubmit?: () => Promise<void>) {
  await page.goto("/erp/sales/quick");
  await page.getByRole("combobox", { name: "Producto" }).first().click();
  await page.getByRole("textbox", { name: "Producto" }).fill("Arr");
  await page.getByRole("option", { name: /Arroz/ }).click();
  await page.getByLabel("Cantidad").first().fill(quantity);
  await beforeSubmit?.();
  await page.getByRole("button", { name: "Crear venta" }).click();
  await page.getByRole("button", { name: "Registrar venta" }).click();
}

const badge = (page: Page) => page.getByRole("button", { name: "Estado de sincronización" });

test("a failed sale says what it was and why in Spanish, and the badge counts it apart", async ({
  page,
  tarvik,
}) => {
  await openShop(page);
  await sellArroz(page, "3", () => forceOnline(page, false));
  await tarvik.fault({
    method: "POST",
    path: "/api/v1/sales",
    count: 1,
    action: "status",
    status: 404,
    body: {},
  });
  await forceOnline(page, null);
  await expect(badge(page)).toContainText("1 con error");

  await page.goto("/sync");
  await expect(page.getByText("Venta", { exact: true })).toBeVisible();
  await expect(page.getByText("Almacén Tienda Centro")).toBeVisible();
  await expect(page.getByText(/1 línea · total 6,00cup: Arroz × 3/)).toBeVisible();
  await expect(page.getByText(/^Encolada el \d\d\/\d\d\/\d{4}, \d\d:\d\d$/)).toBeVisible();
  await expect(
    page.getByText("Lo que esta operación cambia ya no existe en el servidor."),
  ).toBeVisible();
  await expect(page.getByText("POST /sales")).toBeHidden();
  await page.getByText("Detalles").click();
  await expect(page.getByText("POST /sales")).toBeVisible();
});

test("a seller's queued sale survives the next seller's sign-in and is sent under its seller", async ({
  page,
  tarvik,
}) => {
  const shop = await openShop(page);
  await createSeller(page, shop.warehouseId, "luis@example.com", "secreto123");
  await createSeller(page, shop.warehouseId, "marta@example.com", "secreto123");
  await signOut(page);

  await signIn(page, "luis@example.com", "secreto123");
  await expect(page.getByRole("heading", { name: /Hola/ })).toBeVisible();
  // Offline from here until the second seller has looked at the queue.
  await sellArroz(page, "4", () => forceOnline(page, false));
  await page.getByRole("button", { name: "Cuenta" }).click();
  await page.getByRole("menuitem", { name: "Cerrar sesión" }).click();
  await expect(page.getByRole("alertdialog")).toContainText(
    "Queda 1 operación de luis@… sin enviar; se enviará a su nombre en cuanto haya conexión.",
  );
  await page.getByRole("alertdialog").getByRole("button", { name: "Cerrar sesión" }).click();
  await expect(page).toHaveURL(/\/login$/);

  await signIn(page, "marta@example.com", "secreto123");
  await expect(page.getByRole("heading", { name: /Hola/ })).toBeVisible();
  await page.goto("/sync");
  await expect(
    page.getByText(
      "Queda 1 operación de luis@… sin enviar; se enviará a su nombre en cuanto haya conexión.",
    ),
  ).toBeVisible();
  await expect(page.getByText("Arroz × 4")).toHaveCount(0);

  await forceOnline(page, null);
  await expect
    .poll(async () => (await serverGet(tarvik.apiUrl, account, "/sales")).data)
    .toEqual([expect.objectContaining({ vendedor: "Luis Pérez" })]);
});
