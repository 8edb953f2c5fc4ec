import { describe, expect, it } from "vitest";
import { operationLabel } from "./operation-label";

describe("operationLabel", () => {
  it.each([
    ["unit.create", "Crear unit"],
    ["warehouse_transfer.create", "Crear warehouse transfer"],
    ["stock_minimum.upsert", "Guardar stock minimum"],
    ["user.update", "Actualizar user"],
    ["product.delete", "Eliminar product"],
    ["product.quick_create", "quick_create product"],
    ["sales.quick_sale", "quick_sale sales"],
    ["inventory", "inventory"],
    [".create", "Crear .create"],
  ])("%s → %s", (type, label) => {
    expect(operationLabel(type)).toBe(label);
  });
});
