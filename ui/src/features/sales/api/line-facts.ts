import { priceText } from "@/lib/picker-search";
import type { ProductPrices } from "@/lib/sale-pricing";
import { invoke } from "@/lib/transport";
import { pickerEntries, type ScannedProduct } from "../sale-lines";

// What a sale line needs to know of its product to price it.
export type LineFacts = ProductPrices;

const UNKNOWN: LineFacts = { salePrice: null, bulkPrice: null, units: [] };

// null for a product the cache does not hold (found by the server's search before a sync).
async function cachedFacts(productId: number): Promise<LineFacts | null> {
  const [product, units] = await Promise.all([
    invoke("products.get", { id: productId }),
    invoke("products.units", { productId }),
  ]);
  if (!product) return null;
  return { salePrice: product.sale_price, bulkPrice: product.bulk_price, units };
}

// The server's product knows a unit just added to it, with its real factor; null when the server
// cannot be asked.
async function serverFacts(productId: number): Promise<LineFacts | null> {
  try {
    const product = await invoke("products.fetch", { id: productId });
    return {
      salePrice: product.sale_price,
      bulkPrice: product.bulk_price,
      units: pickerEntries(product.units),
    };
  } catch {
    return null;
  }
}

// A line's facts from the local cache, shown at once; online the server's product follows and
// takes their place when it comes. `show` is told each answer, and whether it is the last one.
export async function loadLineFacts(
  productId: number,
  online: boolean,
  show: (facts: LineFacts, last: boolean) => void,
): Promise<void> {
  const asking = online ? serverFacts(productId) : null;
  const cached = await cachedFacts(productId).catch(() => null);
  if (!asking) {
    show(cached ?? UNKNOWN, true);
    return;
  }
  if (cached) show(cached, false);
  const fromServer = await asking;
  show(fromServer ?? cached ?? UNKNOWN, true);
}

// The product whose barcode or SKU is `code`, from the local cache whatever the connection, with
// what its line needs; null when no product has it.
export async function productByCode(code: string): Promise<ScannedProduct | null> {
  const found = await invoke("products.byCode", { code });
  if (!found) return null;
  return {
    product: {
      id: found.product.id,
      label: found.product.name,
      sublabel: priceText(found.product.sale_price),
    },
    salePrice: found.product.sale_price,
    bulkPrice: found.product.bulk_price,
    units: found.units,
  };
}
