// The warehouse the user works in: which stock the sync engine caches and the stock screens show.
// It survives restarts through its settings key. A user the server binds to one warehouse always
// has that one active: any other choice is turned into the bound one before anyone sees it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/settings.h"

namespace tarvik {

using Json = nlohmann::json;

struct WarehouseSources {
  std::function<bool(std::int64_t warehouseId)> isHydrated;
  // Pulls the warehouse's stock for the signed-in owner; does nothing without a session.
  std::function<void(std::int64_t warehouseId)> hydrateStock;
  // The active warehouses of the local cache, by name, up to 200 (as the view shows them).
  std::function<Json()> loadWarehouses;
};

struct WarehouseContext {
  std::function<bool()> online;
  // The session user's warehouse_id.
  std::function<std::optional<std::int64_t>()> boundWarehouse;
};

// Leading decimal digits of the stored text; none when there are none.
std::optional<std::int64_t> parseWarehouseKey(const std::string& text);

class ActiveWarehouse {
 public:
  // Called after every change of the active id (idChanged) or of the loaded warehouses.
  using Listener = std::function<void(bool idChanged)>;

  ActiveWarehouse(SettingsStore& settings, WarehouseSources sources, WarehouseContext context);

  void subscribe(Listener listener);
  // Reads the stored key; sends no request.
  void start();

  std::optional<std::int64_t> id() const;
  // {id, warehouses}
  Json toJson() const;

  // Stores and activates the id, then pulls its stock when it is not cached yet and the pull is
  // possible. Throws when the settings store cannot be written (the active id stays).
  void set(std::int64_t warehouseId);
  // No warehouse active; the stored key is left to the owner check that removed it.
  void clear();
  // Applies the bound-user rule (call after every change of the session user).
  void enforceBinding();
  // Reads the loaded warehouses again; an older read that ends last is dropped.
  void reloadWarehouses();

 private:
  void activate(std::optional<std::int64_t> id);
  void notify(bool idChanged);

  SettingsStore& settings_;
  WarehouseSources sources_;
  WarehouseContext context_;

  mutable std::mutex mutex_;
  std::optional<std::int64_t> id_;
  Json warehouses_ = Json::array();
  std::uint64_t readsStarted_ = 0;
  std::uint64_t newestApplied_ = 0;
  std::vector<Listener> listeners_;
};

}  // namespace tarvik
