// Steps the inventory tests share: a stocked product made through the core as another screen
// would, the comboboxes of the stock screens, and the server's figure of a product.
import type { Page } from "@playwright/test";
import { serverGet } from "./catalogue-helpers";
import { expect, invokeCore, sendNow, type Account } from "./fixtures";

export async function stockedProduct(
  page: Page,
  nombre: string,
  warehouseId: number,
  levels: { cantidad?: number; minimo?: number },
): Promise<number> {
  const base = (await invokeCore(page, "units.ensureBase", {})).result.id;
  const reply = await sendNow(page, {
    type: "product.quick_create",
    payload: {
      nombre,
      precio_venta: 2,
      precio_compra: 1,
      precio_por_cantidad: null,
      base_unit_id: base,
      warehouse_id: warehouseId,
      ...levels,
    },
  });
  expect(reply.ok).toBe(true);
  return reply.result.data.id;
}

// A box of 12 for the product.
export async function giveBox(page: Page, productId: number) {
  const unit = await sendNow(page, {
    type: "unit.create",
    payload: { nombre: "caja", factor: 12 },
  });
  expect(unit.ok).toBe(true);
  const added = await invokeCore(page, "products.addUnit", {
    productId,
    unitId: unit.result.data.id,
  });
  expect(added.ok).toBe(true);
}

export async function workIn(page: Page, warehouseId: number) {
  expect((await invokeCore(page, "activeWarehouse.set", { id: warehouseId })).ok).toBe(true);
  await invokeCore(page, "sync.now");
}

export async function choose(page: Page, placeholder: string, text: string) {
  await page.getByRole("combobox").filter({ hasText: placeholder }).click();
  await page.getByPlaceholder(placeholder).fill(text);
  await page.getByRole("option", { name: new RegExp(text) }).click();
}

export async function serverStock(
  apiUrl: string,
  account: Account,
  productId: number,
  warehouseId: number,
) {
  const product = await serverGet(apiUrl, account, `/products/${productId}`);
  return (product.data.stocks as { warehouse_id: number; cantidad: number; minimo: number }[]).find(
    (stock) => stock.warehouse_id === warehouseId,
  );
}

export const stockRow = (page: Page, name: string) =>
  page.getByRole("row").filter({ hasText: name });

// Another client of the company sets the figure on the server.
export async function setServerStock(
  apiUrl: string,
  account: Account,
  productId: number,
  body: Record<string, unknown>,
) {
  const login = await fetch(`${apiUrl}/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json", Accept: "application/json" },
    body: JSON.stringify({ email: account.email, password: account.password }),
  });
  const { token } = (await login.json()) as { token: string };
  const answer = await fetch(`${apiUrl}/products/${productId}/stock`, {
    method: "POST",
    headers: {
      Authorization: `Bearer ${token}`,
      "Content-Type": "application/json",
      Accept: "application/json",
    },
    body: JSON.stringify(body),
  });
  expect(answer.ok).toBe(true);
}
