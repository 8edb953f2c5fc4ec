import { expect, newAccount, registerBusiness, sendNow, sidebarLink, test } from "./fixtures";

test.beforeEach(async ({ page }) => {
  await registerBusiness(page, newAccount());
});

test("Ctrl+B closes and opens the sidebar, and the drawer in a narrow window", async ({ page }) => {
  const units = sidebarLink(page, "Unidades");
  await expect(units).toBeVisible();
  await page.keyboard.press("Control+b");
  await expect(units).toBeHidden();
  await page.keyboard.press("Control+b");
  await expect(units).toBeVisible();

  await page.setViewportSize({ width: 700, height: 600 });
  await expect(units).toBeHidden();
  const drawer = page.getByRole("dialog", { name: "Sidebar" });
  // The window's new width reaches the page's layout before its narrow-window state: a key
  // pressed in between still folds the wide sidebar, so the key is pressed until the drawer opens.
  await expect(async () => {
    await page.keyboard.press("Control+b");
    await expect(drawer).toBeVisible({ timeout: 1_000 });
  }).toPass();
  await drawer.getByRole("link", { name: "Unidades" }).click();
  await expect(page).toHaveURL(/\/catalog\/units$/);
  await expect(drawer).toBeHidden();
  await page.getByRole("button", { name: "Toggle Sidebar" }).click();
  await expect(drawer).toBeVisible();
  await page.keyboard.press("Control+b");
  await expect(drawer).toBeHidden();
});

test("the theme menu switches the palette, keeps the choice and follows the system", async ({
  page,
}) => {
  const root = page.locator("html");
  await page.emulateMedia({ colorScheme: "light" });
  await expect(root).toHaveClass(/\blight\b/);

  await page.getByRole("button", { name: "Cambiar tema" }).click();
  await page.getByRole("menuitem", { name: "Oscuro" }).click();
  await expect(root).toHaveClass(/\bdark\b/);
  await expect(root).not.toHaveClass(/\blight\b/);
  await page.reload();
  await expect(root).toHaveClass(/\bdark\b/);

  await page.getByRole("button", { name: "Cambiar tema" }).click();
  await page.getByRole("menuitem", { name: "Sistema" }).click();
  await expect(root).toHaveClass(/\blight\b/);
  await page.emulateMedia({ colorScheme: "dark" });
  await expect(root).toHaveClass(/\bdark\b/);
  await expect(root).toHaveCSS("color-scheme", "dark");
});

test("a header menu pressed before its code has come opens as soon as it comes", async ({
  page,
}) => {
  let release = () => {};
  const held = new Promise<void>((resolve) => (release = resolve));
  await page.route(/\/assets\/account-menu-[^/]*\.js$/, async (route) => {
    await held;
    await route.continue();
  });
  await page.reload();
  const signOut = page.getByRole("menuitem", { name: "Cerrar sesión" });
  await page.getByRole("button", { name: "Cuenta" }).click();
  await expect(signOut).toBeHidden();
  release();
  await expect(signOut).toBeVisible();
});

test("navigation marks the deepest entry, builds the breadcrumb and reports unknown paths", async ({
  page,
}) => {
  await page.goto("/catalog/units/new");
  const crumbs = page.getByRole("navigation", { name: "breadcrumb" });
  // Segments that name no page ("catalog", "erp") are left out of the trail.
  await expect(crumbs.getByRole("listitem")).toHaveText(["Inicio", "Unidades", "Nuevo"]);
  await expect(crumbs.getByRole("link", { name: "Unidades" })).toHaveAttribute(
    "href",
    "/catalog/units",
  );
  await expect(page.getByRole("link", { name: "Unidades", exact: true }).first()).toHaveAttribute(
    "aria-current",
    "page",
  );

  await page.goto("/erp/sales/quick");
  await expect(crumbs.getByRole("listitem")).toHaveText(["Inicio", "Ventas", "Generar venta"]);

  await page.goto("/erp/sales/orders");
  await expect(page.getByRole("heading", { name: "Página no encontrada" })).toBeVisible();
  await page.getByRole("button", { name: "Ir al inicio" }).click();
  await expect(page).toHaveURL(/\/$/);
});

test("the home chooser and the header switcher set the active warehouse", async ({ page }) => {
  for (const nombre of ["Almacén Centro", "Almacén Norte"]) {
    const reply = await sendNow(page, {
      type: "warehouse.create",
      payload: { nombre, activo: true },
    });
    expect(reply.ok).toBe(true);
  }
  await page.getByRole("button", { name: "Estado de sincronización" }).click();
  await expect(page.getByRole("heading", { name: "Elige un almacén" })).toBeVisible();
  const switcher = page.getByRole("button", { name: "Cambiar de almacén" });
  await expect(switcher).toContainText("Sin almacén");

  await page.getByRole("button", { name: "Entrar al almacén Almacén Norte" }).click();
  await expect(page.getByRole("heading", { name: "Elige un almacén" })).toBeHidden();
  await expect(switcher).toContainText("Almacén Norte");
  // The warehouse group of the sidebar carries the active warehouse's name.
  await expect(page.getByText("Almacén Norte", { exact: true })).toHaveCount(2);

  await switcher.click();
  await page.getByRole("menuitem", { name: /Almacén Centro/ }).click();
  await expect(switcher).toContainText("Almacén Centro");
  await page.reload();
  await expect(switcher).toContainText("Almacén Centro");
});
