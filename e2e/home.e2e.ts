import type { Page } from "@playwright/test";
import { serverGet } from "./catalogue-helpers";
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

const DEMO_ADMIN: Account = {
  empresa: "Bodega La Habana",
  name: "Administración",
  email: "admin@demo.tarvik.es",
  password: "demo-admin-2024",
};
const DEMO_SELLER: Account = {
  empresa: "Bodega La Habana",
  name: "Luis",
  email: "luis@demo.tarvik.es",
  password: "demo-ventas-2024",
};

// The money text of the screens, worked out here from the es-ES number format.
function money(value: unknown): string {
  const spanish = new Intl.NumberFormat("es-ES", {
    minimumFractionDigits: 2,
    maximumFractionDigits: 2,
  });
  return `${spanish.format(Number(value))}cup`;
}

const statCard = (page: Page, label: string) =>
  page.getByRole("main").getByRole("link", { name: new RegExp(`^${label}`) });

const region = (page: Page, name: string) =>
  page.getByRole("main").getByRole("region", { name, exact: true });

async function expectStatCard(page: Page, label: string, value: string, href: string) {
  await expect(statCard(page, label)).toContainText(value);
  await expect(statCard(page, label)).toHaveAttribute("href", href);
}

async function openAs(page: Page, account: Account) {
  await signIn(page, account.email, account.password);
  await expect(page.getByRole("heading", { name: "Inicio", level: 1 })).toBeVisible();
}

test("a new business is led to its first warehouse, then to its first product", async ({
  page,
}) => {
  await registerBusiness(page, newAccount());
  await expect(page.getByRole("heading", { name: "Inicio", level: 1 })).toBeVisible();
  await expect(page.getByText("Crea tu primer almacén")).toBeVisible();
  await expect(page.getByText("Añade tu primer producto")).toHaveCount(0);

  await page.getByRole("link", { name: "Crear almacén" }).click();
  await expect(page).toHaveURL(/\/warehouses\/new$/);
  await page.getByLabel("Nombre *").fill("Tienda Centro");
  await page.getByRole("button", { name: "Crear almacén" }).click();
  await expect(page.getByText("Almacén creado.")).toBeVisible();
  await page
    .getByRole("navigation", { name: "breadcrumb" })
    .getByRole("link", { name: "Inicio" })
    .click();
  await page.getByRole("button", { name: "Estado de sincronización" }).click();

  await expect(page.getByText("Añade tu primer producto")).toBeVisible();
  await expect(page.getByText("Crea tu primer almacén")).toHaveCount(0);
  await page.getByRole("main").getByRole("link", { name: "Crear producto" }).first().click();
  await expect(page).toHaveURL(/\/products\/quick$/);

  // With a warehouse and a product the company is under way: no prompt at all.
  const warehouse = (await invokeCore(page, "warehouses.list", {})).result.rows[0].id;
  const base = (await invokeCore(page, "units.ensureBase", {})).result.id;
  const created = await sendNow(page, {
    type: "product.quick_create",
    payload: {
      nombre: "Arroz",
      precio_venta: 2,
      precio_compra: 1,
      precio_por_cantidad: null,
      base_unit_id: base,
      warehouse_id: warehouse,
      cantidad: 5,
    },
  });
  expect(created.ok).toBe(true);
  expect((await invokeCore(page, "sync.now")).ok).toBe(true);
  await page
    .getByRole("navigation", { name: "breadcrumb" })
    .getByRole("link", { name: "Inicio" })
    .click();
  await expect(region(page, "Acciones rápidas")).toBeVisible();
  await expect(page.getByText("Añade tu primer producto")).toHaveCount(0);
  await expect(page.getByText("Crea tu primer almacén")).toHaveCount(0);
});

test.describe("the demo business", () => {
  test.use({ serverArgs: ["--demo"] });

  test("an administrator sees today's figures, the week's charts and every area", async ({
    page,
    tarvik,
  }) => {
    await openAs(page, DEMO_ADMIN);
    const daily = (await serverGet(tarvik.apiUrl, DEMO_ADMIN, "/metrics/sales?period=daily")).data;
    const weekly = (await serverGet(tarvik.apiUrl, DEMO_ADMIN, "/metrics/sales?period=weekly"))
      .data;
    const inventory = (await serverGet(tarvik.apiUrl, DEMO_ADMIN, "/metrics/inventory")).data;

    await expectStatCard(page, "Ingresos hoy", money(daily.ingresos), "/erp/sales/metrics");
    await expectStatCard(page, "Ventas hoy", String(daily.numero_ventas), "/erp/sales");
    await expectStatCard(page, "Valor inventario", money(inventory.total_a_venta), "/inventory");
    await expectStatCard(
      page,
      "Bajo mínimo",
      String(inventory.stock_bajo.length),
      "/inventory/stock-alerts",
    );
    await expect(statCard(page, "Ticket promedio")).toHaveCount(0);
    await expect(page.getByText("Algunas métricas no pudieron cargarse.")).toHaveCount(0);

    // Three warehouses and none active: the chooser; the charts cover the whole company.
    await expect(page.getByRole("heading", { name: "Elige un almacén" })).toBeVisible();
    await expect(page.getByText("Ingresos de la semana")).toBeVisible();
    const top = region(page, "Top productos (semana)");
    if (weekly.top_productos.por_ingresos.length > 0) {
      await expect(top).toContainText(weekly.top_productos.por_ingresos[0].nombre);
      await expect(top).toContainText(money(weekly.top_productos.por_ingresos[0].ingresos));
    } else {
      await expect(top).toHaveCount(0);
    }
    const low = region(page, "Stock bajo");
    const first = inventory.stock_bajo[0];
    await expect(low).toContainText(first.nombre);
    await expect(low).toContainText(
      `${Math.round(Number(first.cantidad))} / mín ${Math.round(Number(first.minimo))}`,
    );
    await expect(low.getByRole("link", { name: "Ver todas" })).toHaveAttribute(
      "href",
      "/inventory/stock-alerts",
    );

    await expect(region(page, "Acciones rápidas").getByRole("link")).toHaveText([
      "Generar venta",
      "Crear producto",
      "Traslado entre almacenes",
    ]);
    for (const [group, entries] of [
      [
        "Almacén",
        ["Inventario", "Producto rápido", "Traslados", "Alertas de stock", "Cantidad rápida"],
      ],
      ["Catálogo", ["Productos", "Unidades", "Almacenes"]],
      ["Comercial", ["Ventas", "Generar venta", "Métricas de ventas"]],
      ["Administración", ["Usuarios", "Sincronización"]],
    ] as const) {
      await expect(region(page, group).getByRole("link")).toHaveText([...entries]);
    }
    await region(page, "Comercial").getByRole("link", { name: "Métricas de ventas" }).click();
    await expect(page).toHaveURL(/\/erp\/sales\/metrics$/);
  });

  test("a seller sees the week's figures and only what a seller may open", async ({
    page,
    tarvik,
  }) => {
    await openAs(page, DEMO_SELLER);
    const weekly = (await serverGet(tarvik.apiUrl, DEMO_SELLER, "/metrics/sales?period=weekly"))
      .data;

    await expectStatCard(
      page,
      "Ingresos esta semana",
      money(weekly.ingresos),
      "/erp/sales/metrics",
    );
    await expectStatCard(page, "Ventas esta semana", String(weekly.numero_ventas), "/erp/sales");
    await expectStatCard(
      page,
      "Ticket promedio",
      money(weekly.ticket_promedio),
      "/erp/sales/metrics",
    );
    for (const label of ["Ingresos hoy", "Valor inventario", "Bajo mínimo"]) {
      await expect(statCard(page, label)).toHaveCount(0);
    }
    await expect(page.getByText("Ingresos de la semana")).toBeVisible();
    await expect(region(page, "Stock bajo")).toHaveCount(0);
    await expect(page.getByRole("heading", { name: "Elige un almacén" })).toHaveCount(0);
    await expect(page.getByText("Crea tu primer almacén")).toHaveCount(0);

    await expect(region(page, "Acciones rápidas").getByRole("link")).toHaveText(["Generar venta"]);
    for (const [group, entries] of [
      ["Almacén", ["Inventario"]],
      ["Catálogo", ["Productos"]],
      ["Comercial", ["Ventas", "Generar venta", "Métricas de ventas"]],
      ["Administración", ["Sincronización"]],
    ] as const) {
      await expect(region(page, group).getByRole("link")).toHaveText([...entries]);
    }
  });

  test("offline the figures and charts go, and back online they are read again", async ({
    page,
    tarvik,
  }) => {
    await openAs(page, DEMO_ADMIN);
    const daily = (await serverGet(tarvik.apiUrl, DEMO_ADMIN, "/metrics/sales?period=daily")).data;
    await expectStatCard(page, "Ventas hoy", String(daily.numero_ventas), "/erp/sales");
    await expect(page.getByText("Ingresos de la semana")).toBeVisible();

    await forceOnline(page, false);
    await expect(statCard(page, "Ventas hoy")).toHaveCount(0);
    await expect(statCard(page, "Valor inventario")).toHaveCount(0);
    await expect(page.getByText("Ingresos de la semana")).toHaveCount(0);
    await expect(region(page, "Stock bajo")).toHaveCount(0);
    await expect(page.getByRole("heading", { name: /^Hola, / })).toBeVisible();
    await expect(page.getByRole("heading", { name: "Elige un almacén" })).toBeVisible();
    await expect(region(page, "Acciones rápidas")).toBeVisible();
    await expect(region(page, "Catálogo")).toBeVisible();

    // Meanwhile another device of the company sells one unit in "Tienda Centro".
    await sellOneUnitElsewhere(tarvik.apiUrl);

    await forceOnline(page, null);
    await expectStatCard(page, "Ventas hoy", String(daily.numero_ventas + 1), "/erp/sales");
    await expect(page.getByText("Ingresos de la semana")).toBeVisible();
  });
});

test.describe("the demo business, started again", () => {
  test.use({ serverArgs: ["--demo"] });

  test("a start opens on the figures kept from the last one, marked with their time, until the server's come; never on another user's", async ({
    page,
    tarvik,
  }) => {
    await openAs(page, DEMO_ADMIN);
    const daily = (await serverGet(tarvik.apiUrl, DEMO_ADMIN, "/metrics/sales?period=daily")).data;
    await expectStatCard(page, "Ventas hoy", String(daily.numero_ventas), "/erp/sales");
    await expect(page.getByText("Ingresos de la semana")).toBeVisible();
    await expect(page.getByText(/^Cifras de/)).toHaveCount(0);

    await sellOneUnitElsewhere(tarvik.apiUrl);
    const slowReports = {
      method: "GET",
      path: "/api/v1/metrics/sales",
      count: 2,
      action: "delay",
      delay_ms: 8000,
    };
    await tarvik.fault(slowReports);
    await page.reload();
    await expectStatCard(page, "Ventas hoy", String(daily.numero_ventas), "/erp/sales");
    await expect(page.getByText(/^Cifras de las \d\d:\d\d; actualizando…$/).first()).toBeVisible();
    await expect(page.getByText("Ingresos de la semana")).toBeVisible();
    await expectStatCard(page, "Ventas hoy", String(daily.numero_ventas + 1), "/erp/sales");
    await expect(page.getByText(/^Cifras de/)).toHaveCount(0);

    // A seller signs in on the same computer. The week of the whole company, which the
    // administrator's chart read and a seller's cards read too, went with the change of user.
    const keptWeek = () =>
      invokeCore(page, "answers.kept", { cmd: "metrics.sales", args: { period: "weekly" } });
    expect(JSON.parse((await keptWeek()).result?.text ?? "null")?.numero_ventas).toBeGreaterThan(0);
    await signOut(page);
    await tarvik.fault(slowReports);
    await openAs(page, DEMO_SELLER);
    expect((await keptWeek()).result).toBeNull();
    await expect(page.getByText(/^Cifras de/)).toHaveCount(0);
    const weekly = (await serverGet(tarvik.apiUrl, DEMO_SELLER, "/metrics/sales?period=weekly"))
      .data;
    await expectStatCard(page, "Ventas esta semana", String(weekly.numero_ventas), "/erp/sales");
  });
});

async function sellOneUnitElsewhere(apiUrl: string) {
  const login = await fetch(`${apiUrl}/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json", Accept: "application/json" },
    body: JSON.stringify({ email: DEMO_ADMIN.email, password: DEMO_ADMIN.password }),
  });
  const { token } = (await login.json()) as { token: string };
  const headers = {
    Authorization: `Bearer ${token}`,
    "Content-Type": "application/json",
    Accept: "application/json",
  };
  const get = async (path: string) => (await fetch(`${apiUrl}${path}`, { headers })).json();
  const warehouses = (await get("/warehouses")).data as { id: number; nombre: string }[];
  const centro = warehouses.find((w) => w.nombre === "Tienda Centro")!.id;
  const products = (await get(`/products?warehouse_id=${centro}&per_page=100`)).data as {
    id: number;
    cantidad: number | string | null;
  }[];
  const stocked = products.find((p) => Number(p.cantidad) >= 1)!;
  const sale = await fetch(`${apiUrl}/sales`, {
    method: "POST",
    headers,
    body: JSON.stringify({
      warehouse_id: centro,
      items: [{ product_id: stocked.id, cantidad: 1 }],
    }),
  });
  expect(sale.status).toBe(201);
}
