import { describe, expect, it } from "vitest";
import { areaGroups, quickActions } from "./home-sections";

const ADMIN = [
  "users.view",
  "units.view",
  "products.view",
  "products.create",
  "inventory.view",
  "inventory.adjust",
  "inventory.warehouse_transfer",
  "inventory.manage_minimums",
  "warehouses.view",
  "warehouses.create",
  "sales_orders.view",
  "sales_orders.create",
];
const SELLER = [
  "products.view",
  "sales_orders.view",
  "sales_orders.create",
  "erp_sales_orders.view",
  "inventory.view",
];

describe("home sections", () => {
  it.each<[string, string[], string[], [string, string[]][]]>([
    [
      "administrator",
      ADMIN,
      ["Generar venta", "Crear producto", "Traslado entre almacenes"],
      [
        [
          "Almacén",
          ["Inventario", "Producto rápido", "Traslados", "Alertas de stock", "Cantidad rápida"],
        ],
        ["Catálogo", ["Productos", "Unidades", "Almacenes"]],
        ["Comercial", ["Ventas", "Generar venta", "Métricas de ventas"]],
        ["Administración", ["Usuarios", "Sincronización"]],
      ],
    ],
    [
      "seller",
      SELLER,
      ["Generar venta"],
      [
        ["Almacén", ["Inventario"]],
        ["Catálogo", ["Productos"]],
        ["Comercial", ["Ventas", "Generar venta", "Métricas de ventas"]],
        ["Administración", ["Sincronización"]],
      ],
    ],
    [
      "transfers without selling",
      ["inventory.warehouse_transfer"],
      ["Traslado entre almacenes"],
      [
        ["Almacén", ["Traslados"]],
        ["Administración", ["Sincronización"]],
      ],
    ],
    ["no permissions", [], [], [["Administración", ["Sincronización"]]]],
  ])("%s", (_who, permissions, actions, groups) => {
    expect(quickActions(permissions).map((action) => action.label)).toEqual(actions);
    expect(
      areaGroups(permissions).map((group) => [
        group.title,
        group.entries.map((entry) => entry.label),
      ]),
    ).toEqual(groups);
  });
});
