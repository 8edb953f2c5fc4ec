/*
 * Turns the payload of an add or a minimum into the one to send, with `cantidad` based on what the
 * server holds now. `takesServerFigure` tells whether an operation needs this; `withServerFigure`
 * then reads the product for the payload's warehouse and works on a copy. A failed read or an
 * answer without a product throws, so no payload is made from a guess.
 */
#include "core/inventory/stock_figure.h"

#include <cmath>

#include "core/api/api_client.h"
#include "core/platform/numbers.h"

namespace tarvik {
namespace {

constexpr const char* kQuickStock = "inventory.quick_stock";
constexpr const char* kMinimum = "stock_minimum.upsert";
constexpr const char* kIncrement = "incremento";

// Takes off binary noise: 0.1 + 0.2 comes out as 0.3.
double roundedToThousandths(double value) {
  return std::round(value * 1000.0) / 1000.0;
}

// "/products/42/stock" → "/products/42"
std::string productPath(const std::string& endpoint) {
  const auto cut = endpoint.rfind("/stock");
  if (cut == std::string::npos) throw std::runtime_error("La operación no es de existencias.");
  return endpoint.substr(0, cut);
}

// The quantity the server holds of the product in the warehouse: its entry of `stocks`, else the
// product's `cantidad` (asked for that warehouse), else 0.
double serverFigure(const Json& product, const Json& warehouseId) {
  if (auto stocks = product.find("stocks"); stocks != product.end() && stocks->is_array()) {
    for (const auto& entry : *stocks) {
      if (entry.is_object() && entry.value("warehouse_id", Json()) == warehouseId) {
        const double quantity = toNumber(entry.value("cantidad", Json()));
        // An unreadable figure in the entry is passed over, which leads to the product's own
        // `cantidad` below.
        if (std::isfinite(quantity)) return quantity;
      }
    }
  }
  const double own = toNumber(product.value("cantidad", Json()));
  return std::isfinite(own) ? own : 0;
}

}  // namespace

// A quick stock without `incremento` is a correction and keeps its absolute figure.
bool takesServerFigure(const std::string& opType, const Json& payload) {
  if (opType == kMinimum) return true;
  return opType == kQuickStock && payload.is_object() && payload.contains(kIncrement);
}

Json withServerFigure(const ApiClient& api, const std::optional<std::string>& token,
                      const std::string& opType, const std::string& endpoint, const Json& payload) {
  // The payload must be an object; `value` throws on anything else.
  const Json warehouseId = payload.value("warehouse_id", Json());
  RequestOptions options;
  options.token = token;
  const Json answer = api.request(
      productPath(endpoint) + "?warehouse_id=" + urlEncode(warehouseId.dump()), options);
  const Json product = answer.is_object() ? answer.value("data", Json()) : Json();
  if (!product.is_object()) throw ApiError(0, "El servidor no devolvió el producto.");

  Json prepared = payload;
  // Set whatever the payload held, so that a minimum adds nothing and its `cantidad` equals the
  // server's figure.
  if (opType == kMinimum) prepared[kIncrement] = 0;
  const double added = toNumber(prepared.value(kIncrement, Json(0)));
  if (!std::isfinite(added)) throw std::runtime_error("La cantidad añadida no es un número.");
  // Replaces the figure the payload was queued with: 34 on the server and 5 added give 39, even if
  // the device had written 15. The other fields stay as they were.
  prepared["cantidad"] = roundedToThousandths(serverFigure(product, warehouseId) + added);
  return prepared;
}

}  // namespace tarvik
