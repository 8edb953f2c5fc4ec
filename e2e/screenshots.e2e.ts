// Pictures of the main screens in both palettes and at the two window sizes that bound the
// desktop window, saved as artefacts for a person to look at.
import {
  expect,
  invokeCore,
  newAccount,
  queueWrite,
  registerBusiness,
  sendNow,
  shootScreens as shoot,
  test,
} from "./fixtures";

test("screens in both palettes and both window sizes", async ({ page }) => {
  await expect(page.getByRole("heading", { name: "Tarvik Win App" })).toBeVisible();
  await shoot(page, "login");

  await registerBusiness(page, newAccount());
  for (const [nombre, factor] of [
    ["Unidad", 1],
    ["Caja de 12", 12],
    ["Caja de 24", 24],
    ["Docena", 12],
    ["Paquete de 6", 6],
  ] as const) {
    await sendNow(page, { type: "unit.create", payload: { nombre, factor } });
  }
  await invokeCore(page, "sync.now");
  await shoot(page, "home");

  await page.goto("/catalog/units");
  await expect(page.getByRole("row").filter({ hasText: "Docena" })).toBeVisible();
  await shoot(page, "units");

  await invokeCore(page, "connection.force", { online: false });
  await queueWrite(page, {
    type: "unit.create",
    payload: { nombre: "Saco", factor: 50 },
  });
  await page.goto("/sync");
  await expect(page.getByText("En cola")).toBeVisible();
  await shoot(page, "sync-offline");
});
