// Stock as it will be: what the operations still waiting in the outbox will do to the stock of
// each product in each warehouse once they reach the server. The stock list adds it to the figures
// of the last pull, so that an add made offline shows at once, marked as pending.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/outbox/outbox.h"

namespace tarvik {

struct PendingStock {
  // A correction's absolute figure, when one waits (the last one); the pulled figure otherwise.
  std::optional<double> total;
  // Added after it, in base units: adds and incoming transfers, less sales and outgoing ones.
  double delta = 0;

  double expected(double pulled) const { return total.value_or(pulled) + delta; }
};

// product id, warehouse id
using StockKey = std::pair<std::int64_t, std::int64_t>;
// The factor to the base unit of a product's unit (1 when unknown).
using UnitFactor = std::function<double(std::int64_t productId, std::int64_t unitId)>;

// The effects of `queued` (oldest first) per product and warehouse.
std::map<StockKey, PendingStock> pendingStock(const std::vector<Operation>& queued,
                                              const UnitFactor& factorOf);

}  // namespace tarvik
