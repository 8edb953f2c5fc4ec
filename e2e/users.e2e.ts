import type { Page } from "@playwright/test";
import { createSeller, createWarehouse, syncButton } from "./catalogue-helpers";
import {
  expect,
  forceOnline,
  invokeCore,
  newAccount,
  registerBusiness,
  sidebarLink,
  signIn,
  signOut,
  test,
} from "./fixtures";

async function openUsers(page: Page) {
  await sidebarLink(page, "Usuarios").click();
  await expect(page.getByRole("heading", { name: "Usuarios" })).toBeVisible();
}

test("a user is created, edited and deleted, and leaves the list at once", async ({ page }) => {
  const admin = newAccount();
  await registerBusiness(page, admin);
  await createWarehouse(page, "Tienda Centro");
  await createWarehouse(page, "Tienda Norte");
  await invokeCore(page, "sync.now");

  await openUsers(page);
  await page.getByRole("link", { name: "Nuevo usuario" }).click();
  await expect(page.getByRole("heading", { name: "Nuevo usuario" })).toBeVisible();
  await expect(page.getByLabel("Rol *")).toHaveValue("ventas");
  await page.getByLabel("Nombre *").fill("Marta Gil");
  await page.getByLabel("Email *").fill("marta@example.com");
  await page.getByLabel("Contraseña *").fill("secreto123");
  await page.getByRole("button", { name: "Crear usuario" }).click();
  await expect(page.getByText("El vendedor necesita un almacén asignado.")).toBeVisible();
  await expect(page.getByLabel("Almacén *")).toBeFocused();
  await page.getByLabel("Almacén *").selectOption({ label: "Tienda Norte" });
  await page.getByRole("button", { name: "Crear usuario" }).click();
  await expect(page.getByText("Usuario creado.")).toBeVisible();

  await syncButton(page).click();
  const row = page.getByRole("row").filter({ hasText: "Marta Gil" });
  await expect(row.getByRole("cell").nth(2)).toHaveText("Vendedor");
  await row.getByRole("link").first().click();
  await expect(page.getByRole("heading", { name: "Marta Gil" })).toBeVisible();
  await expect(page.getByText("marta@example.com").first()).toBeVisible();
  // The card lists what the seller's role grants, under Spanish headings and never by key.
  await expect(page.getByText("Pedidos de venta", { exact: true })).toBeVisible();
  await expect(page.getByText("Registrar ventas", { exact: true })).toBeVisible();
  await expect(page.getByText(/sales_orders/)).toHaveCount(0);
  await expect(page.getByText("Eliminar usuarios")).toHaveCount(0);

  await page.getByRole("link", { name: "Editar" }).click();
  await expect(page.getByRole("heading", { name: "Editar usuario" })).toBeVisible();
  await expect(page.getByLabel("Almacén *")).toHaveValue(/\d+/);
  await page.getByLabel("Rol *").selectOption({ label: "Administrador" });
  await expect(page.getByLabel("Almacén *")).toHaveCount(0);
  await page.getByLabel("Nombre *").fill("Marta Gil Ruiz");
  await page.getByRole("button", { name: "Guardar cambios" }).click();
  await expect(page.getByText("Usuario actualizado.")).toBeVisible();
  await syncButton(page).click();
  const edited = page.getByRole("row").filter({ hasText: "Marta Gil Ruiz" });
  await expect(edited.getByRole("cell").nth(2)).toHaveText("Administrador");

  await edited.getByRole("link").first().click();
  await forceOnline(page, false);
  await page.getByRole("button", { name: "Eliminar" }).click();
  await expect(
    page.getByText('Se eliminará a "Marta Gil Ruiz". Esta acción no se puede deshacer.'),
  ).toBeVisible();
  await page.getByRole("button", { name: "Eliminar" }).last().click();
  await expect(page.getByText("Sin conexión: eliminar requiere estar en línea.")).toBeVisible();
  await forceOnline(page, true);
  await page.getByRole("button", { name: "Eliminar" }).last().click();
  await expect(page.getByText("Usuario eliminado.")).toBeVisible();
  await expect(page).toHaveURL(/\/users$/);
  await expect(page.getByRole("row").filter({ hasText: "Marta Gil" })).toHaveCount(0);

  // One's own page offers no delete.
  await page.getByRole("row").filter({ hasText: admin.name }).getByRole("link").first().click();
  await expect(page.getByRole("link", { name: "Editar" })).toBeVisible();
  await expect(page.getByRole("button", { name: "Eliminar" })).toHaveCount(0);
});

test("offline a user waits in the queue with the password sealed and is created later", async ({
  page,
}) => {
  await registerBusiness(page, newAccount());
  await openUsers(page);
  await forceOnline(page, false);
  await page.getByRole("link", { name: "Nuevo usuario" }).click();
  await page.getByLabel("Nombre *").fill("Pedro Sanz");
  await page.getByLabel("Email *").fill("pedro@example.com");
  await page.getByLabel("Contraseña *").fill("secreto123");
  await page.getByLabel("Rol *").selectOption({ label: "Administrador" });
  await page.getByRole("button", { name: "Crear usuario" }).click();
  await expect(page.getByText("Usuario encolado. Se creará al reconectar.")).toBeVisible();
  const queued = await invokeCore(page, "outbox.queued");
  expect(JSON.stringify(queued.result)).not.toContain("secreto123");

  await forceOnline(page, true);
  await syncButton(page).click();
  await expect(page.getByRole("row").filter({ hasText: "Pedro Sanz" })).toBeVisible();
  await signOut(page);
  await signIn(page, "pedro@example.com", "secreto123");
  await expect(page.getByRole("heading", { name: "Hola, Pedro Sanz" })).toBeVisible();
});

test("a seller sees no admin entry and reads the server's refusal in the form", async ({
  page,
}) => {
  await registerBusiness(page, newAccount());
  const warehouse = await createWarehouse(page, "Tienda Centro");
  await createSeller(page, warehouse, "luis@example.com", "secreto123");
  await signOut(page);
  await signIn(page, "luis@example.com", "secreto123");
  await expect(page.getByRole("heading", { name: "Hola, Luis Pérez" })).toBeVisible();

  for (const entry of ["Usuarios", "Almacenes", "Unidades", "Producto rápido"]) {
    await expect(page.getByRole("link", { name: entry, exact: true })).toHaveCount(0);
  }
  await expect(sidebarLink(page, "Productos")).toBeVisible();

  await page.goto("/products/quick");
  await expect(page.getByText("Sin acceso para crear productos.")).toBeVisible();

  await page.goto("/warehouses/new");
  await page.getByLabel("Nombre *").fill("Mi almacén");
  await page.getByRole("button", { name: "Crear almacén" }).click();
  await expect(
    page.getByRole("alert").filter({ hasText: "No tienes permiso para hacer esto." }),
  ).toBeVisible();
  await expect(page.getByLabel("Nombre *")).toHaveValue("Mi almacén");

  await page.goto("/users/new");
  await page.getByLabel("Nombre *").fill("Otro");
  await page.getByLabel("Email *").fill("otro@example.com");
  await page.getByLabel("Contraseña *").fill("secreto123");
  await page.getByLabel("Rol *").selectOption({ label: "Administrador" });
  await page.getByRole("button", { name: "Crear usuario" }).click();
  await expect(
    page.getByRole("alert").filter({ hasText: "No tienes permiso para hacer esto." }),
  ).toBeVisible();
});
