/*
 * Folds queued operations, in the order given, into one entry per product and warehouse: an
 * optional absolute total and a delta on top of it. `pendingStock` hands each operation to a
 * single `Effects`, which picks a handler by operation type and gives up its map at the end.
 * Operations of other types, or without usable ids, leave no entry, so the pulled figure stands
 * for them.
 */
#include "core/inventory/pending_stock.h"

#include <cmath>
#include <string>

#include "core/platform/numbers.h"

namespace tarvik {
namespace {

std::optional<std::int64_t> idOf(const Json& value) {
  const double number = toNumber(value);
  if (!std::isfinite(number) || number <= 0) return std::nullopt;
  return static_cast<std::int64_t>(number);
}

// "/products/42/stock" → 42
std::optional<std::int64_t> productOfEndpoint(const std::string& endpoint) {
  constexpr std::string_view prefix = "/products/";
  // Searching at position 0 only makes this a starts-with test.
  if (endpoint.rfind(prefix, 0) != 0) return std::nullopt;
  try {
    // `stoll` stops at the first non-digit, so "42/stock" gives 42; it throws on no digits or on
    // overflow, and the catch turns both into "no product".
    return std::stoll(endpoint.substr(prefix.size()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// An unreadable quantity counts as 0, since one NaN would spoil every later sum of its entry.
double quantityOf(const Json& value) {
  const double number = toNumber(value);
  return std::isfinite(number) ? number : 0;
}

class Effects {
 public:
  explicit Effects(const UnitFactor& factorOf) : factorOf_(factorOf) {}

  void apply(const Operation& op) {
    const Json& p = op.payload;
    if (!p.is_object()) return;
    if (op.opType == "inventory.quick_stock") return quickStock(op, p);
    if (op.opType == "sales.quick_sale") return sale(p);
    if (op.opType == "warehouse_transfer.create") return transfer(p);
  }

  // Moves the map out, so it is called once, after the last `apply`.
  std::map<StockKey, PendingStock> take() { return std::move(effects_); }

 private:
  void quickStock(const Operation& op, const Json& p) {
    const auto product = productOfEndpoint(op.endpoint);
    const auto warehouse = idOf(p.value("warehouse_id", Json()));
    if (!product || !warehouse) return;
    PendingStock& effect = effects_[{*product, *warehouse}];
    // When `incremento` is there, `cantidad` is ignored.
    if (p.contains("incremento")) {
      effect.delta += quantityOf(p["incremento"]);
    } else {
      // A counted total covers what was queued before it, so the delta starts again: add 3,
      // correction 7, add 2 ends as total 7 and delta 2, which is 9 whatever was pulled.
      effect.total = quantityOf(p.value("cantidad", Json()));
      effect.delta = 0;
    }
  }

  void sale(const Json& p) {
    const auto warehouse = idOf(p.value("warehouse_id", Json()));
    const Json items = p.value("items", Json::array());
    if (!warehouse || !items.is_array()) return;
    for (const auto& item : items) {
      if (!item.is_object()) continue;
      const auto product = idOf(item.value("product_id", Json()));
      if (!product) continue;
      const auto unit = idOf(item.value("unit_id", Json()));
      // Without a unit the quantity is already in base units; 2 boxes of 12 take 24.
      const double factor = unit ? factorOf_(*product, *unit) : 1;
      effects_[{*product, *warehouse}].delta -= quantityOf(item.value("cantidad", Json())) * factor;
    }
  }

  void transfer(const Json& p) {
    const auto product = idOf(p.value("product_id", Json()));
    const auto from = idOf(p.value("from_warehouse_id", Json()));
    const auto to = idOf(p.value("to_warehouse_id", Json()));
    // Checked before either end is written, so a transfer never shows only half of its move.
    if (!product || !from || !to) return;
    const double moved = quantityOf(p.value("cantidad", Json()));
    effects_[{*product, *from}].delta -= moved;
    effects_[{*product, *to}].delta += moved;
  }

  // Held by reference: the caller's function must outlive this object.
  const UnitFactor& factorOf_;
  std::map<StockKey, PendingStock> effects_;
};

}  // namespace

std::map<StockKey, PendingStock> pendingStock(const std::vector<Operation>& queued,
                                              const UnitFactor& factorOf) {
  Effects effects(factorOf);
  for (const auto& op : queued) effects.apply(op);
  return effects.take();
}

}  // namespace tarvik
