import type { UnitPickerEntry } from "./contract";
import { exactProduct, moneyOf, moneySum } from "./decimal";
import { idOf, type Payload } from "./payload";

// How a sale is priced, in one place: the quick sale previews its lines with it, and the sales
// list and the sync screen price a queued sale again from the cached prices with it, so each
// shows the figure the sale screen showed.

// What pricing a line needs to know of its product.
export interface ProductPrices {
  salePrice: number | null;
  bulkPrice: number | null;
  units: UnitPickerEntry[];
}

// The price of one `unitId` of the product (null: its base unit): the bulk price per base unit
// for any other unit, when the product has one. A chosen unit whose factor is not known has no
// price: charging it at factor 1 would sell a box of 12 at the price of one.
export function unitPriceOf(prices: ProductPrices, unitId: number | null): number | null {
  const unit = prices.units.find((u) => u.unit_id === unitId) ?? null;
  if (unitId !== null && !unit) return null;
  const inBase = !unit || unit.is_base;
  const perBase = inBase || prices.bulkPrice === null ? prices.salePrice : prices.bulkPrice;
  if (perBase === null) return null;
  return exactProduct(perBase, unit?.factor_to_base ?? 1);
}

export interface SaleTotal {
  // The sum of the lines whose price is known, half up at cents.
  total: number;
  // Every line's price is known.
  complete: boolean;
  // Some line's price is known.
  known: boolean;
}

// An item as the sale sent it (`product_id`, `cantidad`, `unit_id`), half up at cents; null when
// its price or quantity is not known.
function itemAmount(
  item: Payload,
  pricesOf: (productId: number) => ProductPrices | null,
): number | null {
  const productId = idOf(item.product_id);
  const prices = productId === null ? null : pricesOf(productId);
  const price = prices === null ? null : unitPriceOf(prices, idOf(item.unit_id));
  const quantity = typeof item.cantidad === "number" ? item.cantidad : null;
  return price === null || quantity === null ? null : moneyOf(price, quantity);
}

// A queued sale priced again from the cached prices.
export function queuedSaleTotal(
  items: readonly Payload[],
  pricesOf: (productId: number) => ProductPrices | null,
): SaleTotal {
  const amounts = items.map((item) => itemAmount(item, pricesOf));
  const known = amounts.filter((amount): amount is number => amount !== null);
  return {
    total: moneySum(known),
    complete: known.length === amounts.length,
    known: known.length > 0,
  };
}
