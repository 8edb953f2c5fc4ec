import { describe, expect, it } from "vitest";
import { activeTarget, breadcrumbs, visibleGroups, type Crumb } from "./navigation";

const SELLER = [
  "products.view",
  "sales_orders.view",
  "sales_orders.create",
  "erp_sales_orders.view",
  "inventory.view",
];

describe("breadcrumbs", () => {
  it.each<[string, Crumb[]]>([
    ["/", [{ label: "Inicio", href: null }]],
    [
      "/catalog/units/new",
      [
        { label: "Inicio", href: "/" },
        { label: "Unidades", href: "/catalog/units" },
        { label: "Nuevo", href: null },
      ],
    ],
    [
      "/erp/sales/quick",
      [
        { label: "Inicio", href: "/" },
        { label: "Ventas", href: "/erp/sales" },
        { label: "Generar venta", href: null },
      ],
    ],
    [
      "/inventory/warehouse-transfers/new",
      [
        { label: "Inicio", href: "/" },
        { label: "Inventario", href: "/inventory" },
        { label: "Traslados", href: "/inventory/warehouse-transfers" },
        { label: "Nuevo", href: null },
      ],
    ],
    [
      "/users/7/edit",
      [
        { label: "Inicio", href: "/" },
        { label: "Usuarios", href: "/users" },
        { label: "#7", href: null },
        { label: "Editar", href: null },
      ],
    ],
    [
      "/erp/sales/orders/12",
      [
        { label: "Inicio", href: "/" },
        { label: "Ventas", href: "/erp/sales" },
        { label: "#12", href: null },
      ],
    ],
    [
      "/inventory/quick-stock/",
      [
        { label: "Inicio", href: "/" },
        { label: "Inventario", href: "/inventory" },
        { label: "Cantidad rápida", href: null },
      ],
    ],
  ])("%s", (path, expected) => {
    expect(breadcrumbs(path)).toEqual(expected);
  });

  it("labels an entry the user cannot see by the entry, not by the segment", () => {
    expect(breadcrumbs("/products").at(-1)?.label).toBe("Productos");
    expect(breadcrumbs("/sync").at(-1)?.label).toBe("Sincronización");
  });
});

describe("activeTarget", () => {
  const all = visibleGroups([...SELLER, "inventory.adjust"]).flatMap((g) =>
    g.entries.map((e) => e.to),
  );
  it.each([
    ["/inventory/quick-stock", "/inventory/quick-stock"],
    ["/inventory", "/inventory"],
    ["/inventory/warehouse-transfers/new", "/inventory"],
    ["/erp/sales/orders/12", "/erp/sales"],
    ["/erp/sales/quick", "/erp/sales/quick"],
    ["/erp/salesman", null],
    ["/", null],
  ])("%s → %s", (path, expected) => {
    expect(activeTarget(path, all)).toBe(expected);
  });
});

describe("visibleGroups", () => {
  it("shows a seller only the entries of the seller's permissions", () => {
    const labels = visibleGroups(SELLER).map((g) => [g.title, g.entries.map((e) => e.label)]);
    expect(labels).toEqual([
      [null, ["Inventario"]],
      ["Catálogo", ["Productos"]],
      ["Comercial", ["Ventas", "Generar venta", "Métricas de ventas"]],
      ["Administración", ["Sincronización"]],
    ]);
  });

  it("keeps entries without permissions for a user with none", () => {
    expect(visibleGroups([]).map((g) => g.title)).toEqual(["Administración"]);
  });
});
