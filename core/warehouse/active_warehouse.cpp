/*
 * Holds the active warehouse id and a cached warehouse list, and tells listeners when either is
 * replaced. Changes of the id go through activate(), which swaps it under mutex_ and notifies only
 * after releasing the lock. set() writes the setting before that step, and reloadWarehouses()
 * numbers its reads so that overlapping ones cannot put older data back.
 */
#include "core/warehouse/active_warehouse.h"

#include <cctype>

#include "core/store/database.h"

namespace tarvik {

std::optional<std::int64_t> parseWarehouseKey(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const std::size_t digits = i;
  std::int64_t value = 0;
  // Stopping at 18 digits keeps the value at or below 999999999999999999, which fits std::int64_t,
  // so the arithmetic cannot overflow. " -42x" gives -42.
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - digits < 18) {
    value = value * 10 + (text[i++] - '0');
  }
  if (i == digits) return std::nullopt;
  return negative ? -value : value;
}

ActiveWarehouse::ActiveWarehouse(SettingsStore& settings, WarehouseSources sources,
                                 WarehouseContext context)
    : settings_(settings), sources_(std::move(sources)), context_(std::move(context)) {}

void ActiveWarehouse::subscribe(Listener listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

void ActiveWarehouse::start() {
  std::optional<std::int64_t> stored;
  try {
    if (auto text = settings_.get(kActiveWarehouseKey)) stored = parseWarehouseKey(*text);
  } catch (const std::exception&) {
  }
  // After a failed read or an unusable text, stored is empty.
  activate(stored);
}

std::optional<std::int64_t> ActiveWarehouse::id() const {
  std::lock_guard lock(mutex_);
  return id_;
}

Json ActiveWarehouse::toJson() const {
  std::lock_guard lock(mutex_);
  return {{"id", id_ ? Json(*id_) : Json()}, {"warehouses", warehouses_}};
}

void ActiveWarehouse::notify(bool idChanged) {
  std::vector<Listener> listeners;
  {
    std::lock_guard lock(mutex_);
    listeners = listeners_;
  }
  // The copy is walked without mutex_: a listener that calls id() or toJson() would otherwise
  // deadlock on it.
  for (const auto& listener : listeners) listener(idChanged);
}

void ActiveWarehouse::activate(std::optional<std::int64_t> id) {
  {
    std::lock_guard lock(mutex_);
    if (id_ == id) return;
    id_ = id;
  }
  notify(true);
}

void ActiveWarehouse::set(std::int64_t warehouseId) {
  const std::int64_t chosen = context_.boundWarehouse().value_or(warehouseId);
  // Writing first means that a throw here leaves id_ unchanged and no listener called.
  settings_.set(kActiveWarehouseKey, std::to_string(chosen));
  activate(chosen);

  // If the check throws, hydrated stays false and the pull is still tried when online.
  bool hydrated = false;
  try {
    hydrated = sources_.isHydrated(chosen);
  } catch (const std::exception&) {
  }
  if (hydrated || !context_.online()) return;
  try {
    sources_.hydrateStock(chosen);
  } catch (const std::exception&) {
    // The next sync pulls it again; the stock list shows what the cache holds meanwhile.
  }
}

void ActiveWarehouse::clear() {
  activate(std::nullopt);
}

void ActiveWarehouse::enforceBinding() {
  const auto bound = context_.boundWarehouse();
  if (bound && bound != id()) set(*bound);
}

void ActiveWarehouse::reloadWarehouses() {
  std::uint64_t ticket;
  {
    std::lock_guard lock(mutex_);
    ticket = ++readsStarted_;
  }
  Json loaded = sources_.loadWarehouses();
  {
    std::lock_guard lock(mutex_);
    // If read 1 ends after read 2, newestApplied_ is already 2 and the result of read 1 is
    // dropped.
    if (ticket < newestApplied_) return;
    newestApplied_ = ticket;
    warehouses_ = std::move(loaded);
  }
  notify(false);
}

}  // namespace tarvik
