import { activeWarehouseState } from "@/lib/active-warehouse";
import type { Args } from "@/lib/data";
import { connectionState } from "@/lib/connection";
import { readKeptAhead } from "@/lib/kept-read";
import { hasPermission } from "@/lib/permissions";
import { sessionState } from "@/lib/session";

// What the stock alerts read, in one place: the screen asks it, and a navigation to the screen
// asks the kept answer ahead, before the screen's first render has run, so the rows the device
// already has come back while the screen is still being drawn.

// The active warehouse's rows below minimum, all warehouses' without one.
export function stockAlertsArgs(warehouseId: number | null): Args<"metrics.inventory"> {
  return warehouseId === null ? {} : { warehouseId };
}

// Only what the screen will read: online (offline it shows the connection-required panel) and
// for a user who may see the inventory.
export function readStockAlertsAhead() {
  const { user } = sessionState.current();
  if (!connectionState.current().online) return null;
  if (!user || !hasPermission(user.permissions, "inventory.view")) return null;
  return readKeptAhead("metrics.inventory", stockAlertsArgs(activeWarehouseState.current().id));
}
