// Steps the catalogue and people tests share: reading the server as the company sees it, and
// making a seller.
import type { Page } from "@playwright/test";
import { expect, sendNow, type Account } from "./fixtures";

// GET on the company API with the account's own token, as another client of the company would.
export async function serverGet(apiUrl: string, account: Account, path: string) {
  const login = await fetch(`${apiUrl}/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json", Accept: "application/json" },
    body: JSON.stringify({ email: account.email, password: account.password }),
  });
  const { token } = (await login.json()) as { token: string };
  const answer = await fetch(`${apiUrl}${path}`, {
    headers: { Authorization: `Bearer ${token}`, Accept: "application/json" },
  });
  expect(answer.status).toBe(200);
  return answer.json();
}

export async function createWarehouse(page: Page, nombre: string): Promise<number> {
  const reply = await sendNow(page, {
    type: "warehouse.create",
    payload: { nombre, activo: true },
  });
  expect(reply.ok).toBe(true);
  return reply.result.data.id;
}

export async function createSeller(
  page: Page,
  warehouseId: number,
  email: string,
  password: string,
) {
  const reply = await sendNow(page, {
    type: "user.create",
    payload: { name: "Luis Pérez", email, rol: "vendedor", warehouse_id: warehouseId, password },
  });
  expect(reply.ok).toBe(true);
}

export const syncButton = (page: Page) =>
  page.getByRole("button", { name: "Sincronizar", exact: true });
