import { describe, expect, it } from "vitest";
import { matchScreen } from "./route-table";

describe("matchScreen", () => {
  it.each([
    ["/login", "public", "login", undefined],
    ["/", "protected", "home", undefined],
    ["/products/quick", "protected", "productQuick", undefined],
    ["/products/new", "protected", "productNew", undefined],
    ["/products/42", "protected", "productDetail", "42"],
    ["/products/42/edit", "protected", "productEdit", "42"],
    ["/users/new", "protected", "userNew", undefined],
    ["/users/7", "protected", "userDetail", "7"],
    ["/catalog/units/3/edit", "protected", "unitEdit", "3"],
    ["/catalog/units/new", "protected", "unitNew", undefined],
    ["/inventory/warehouse-transfers/new", "protected", "transferNew", undefined],
    ["/erp/sales/quick", "protected", "quickSale", undefined],
    ["/erp/sales/orders/12", "protected", "saleDetail", "12"],
    ["/erp/sales/orders", "protected", "notFound", undefined],
    ["/catalog", "protected", "notFound", undefined],
    ["/logout", "protected", "notFound", undefined],
  ])("%s → %s %s", (path, group, screen, id) => {
    const match = matchScreen(path);
    expect([match.group, match.screen, match.params.id]).toEqual([group, screen, id]);
  });
});
