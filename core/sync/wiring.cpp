/*
 * Builds the session, active warehouse, outbox and sync engine, and links them through callbacks
 * and subscriptions. The callbacks hold a reference to the services and look each one up when
 * called, so a service may refer to another that is created later. Session, connectivity and
 * warehouse changes all lead to an automatic sync trigger, and a changed sync time leads back to a
 * reload of the warehouse list. Building and linking come first, starting second.
 */
#include "core/sync/wiring.h"

#include "core/platform/log.h"

namespace tarvik {
namespace {

std::filesystem::path keyDirFor(const CoreOptions& options) {
  return options.configDir.empty() ? defaultKeyDir() : options.configDir;
}

// The plan keeps a reference to the caches, which must therefore outlive the engine that holds it.
HydratorPlan hydratorPlan(Caches& caches) {
  return [&caches](std::optional<std::int64_t> warehouseId) {
    std::vector<Hydrator> plan = {
        {"units", [&caches](const std::string& t) { caches.hydrateUnits(t); }},
        {"warehouses", [&caches](const std::string& t) { caches.hydrateWarehouses(t); }},
        {"users", [&caches](const std::string& t) { caches.hydrateUsers(t); }},
        {"products", [&caches](const std::string& t) { caches.hydrateProducts(t); }},
    };
    if (warehouseId) {
      // The id is copied into the hydrator, so a later change of warehouse does not alter a plan
      // already made.
      plan.push_back({"stock_items", [&caches, id = *warehouseId](const std::string& t) {
                        caches.hydrateStockItems(t, id);
                      }});
    }
    return plan;
  };
}

// The token of a session that may sync and write: empty unless authenticated.
std::string activeToken(const Session& session) {
  const auto snapshot = session.snapshot();
  return snapshot.status == SessionStatus::Authenticated ? session.token() : std::string();
}

void buildSession(Core::Services& s) {
  s.secrets = std::make_unique<Secrets>(SecretsOptions{keyDirFor(s.options)});
  s.session = std::make_unique<Session>(
      *s.api, *s.settings, *s.secrets, [&s](const std::string& owner, bool adopt) {
        return ensureDatabaseOwner(*s.database, *s.settings, owner, adopt);
      });
  s.tokenProvider = [&s] { return s.session->token(); };
}

void buildWarehouse(Core::Services& s) {
  WarehouseSources sources{
      [&s](std::int64_t id) { return s.caches->isWarehouseHydrated(id); },
      [&s](std::int64_t id, const std::string& token) { s.caches->hydrateStockItems(token, id); },
      [&s] { return s.caches->listLocalWarehouses("", true, 1, 200).value("rows", Json::array()); },
  };
  WarehouseContext context{
      [&s] { return s.connectivity->online(); },
      [&s] { return activeToken(*s.session); },
      [&s] {
        // Without a signed-in user there is no bound warehouse either.
        const auto user = s.session->snapshot().user;
        return user ? user->warehouse_id : std::nullopt;
      },
  };
  s.activeWarehouse =
      std::make_unique<ActiveWarehouse>(*s.settings, std::move(sources), std::move(context));
}

// The outbox comes first because the engine takes a reference to it on construction.
void buildSync(Core::Services& s) {
  s.outbox = std::make_unique<Outbox>(*s.database, *s.secrets, s.http, *s.api,
                                      apiBaseUrl(s.options.apiUrl, *s.settings), s.clock);
  SyncInputs inputs{
      [&s] { return s.session->token(); },
      [&s] { return s.session->snapshot().status == SessionStatus::Authenticated; },
      [&s] { return s.activeWarehouse->id(); },
      [&s] { return s.connectivity->online(); },
  };
  s.sync = std::make_unique<SyncEngine>(*s.outbox, *s.settings, s.clock, std::move(inputs),
                                        hydratorPlan(*s.caches));
}

// A failed read is logged and swallowed, so neither startup nor a sync notification is cut short
// by it.
void reloadWarehouses(Core::Services& s) {
  try {
    s.activeWarehouse->reloadWarehouses();
  } catch (const std::exception& e) {
    logLine(std::string("[db] No se pudieron leer los almacenes: ") + e.what());
  }
}

void connect(Core::Services& s) {
  s.session->subscribe([&s](const SessionSnapshot& snapshot) {
    s.emit("session", snapshot.toJson());
    // The binding is enforced before the trigger, so the sync it may start sees the warehouse this
    // user is allowed to have.
    s.activeWarehouse->enforceBinding();
    s.sync->trigger(SyncTrigger::StateChanged);
  });
  s.session->onOwnerWipe([&s] { s.activeWarehouse->clear(); });
  s.connectivity->subscribe([&s](bool online) {
    s.emit("online", {{"online", online}});
    s.sync->trigger(SyncTrigger::StateChanged);
  });
  s.activeWarehouse->subscribe([&s](bool idChanged) {
    s.emit("activeWarehouse", s.activeWarehouse->toJson());
    // Other changes are only emitted; a sync is worth asking for when another warehouse's stock is
    // needed.
    if (idChanged) s.sync->trigger(SyncTrigger::StateChanged);
  });
  // lastSeen sits behind a shared pointer because std::function needs a copyable callable and an
  // atomic cannot be copied. The exchange returns the previous time: going from 0 to 5000 reloads
  // the list, while further notifications with 5000 do not.
  s.sync->subscribe(
      [&s, lastSeen = std::make_shared<std::atomic<std::int64_t>>(0)](const SyncState& state) {
        s.emit("sync", state.toJson());
        // Read before the sync is reported done, so whoever waited for it sees the new list.
        if (lastSeen->exchange(state.lastSyncAt) != state.lastSyncAt) reloadWarehouses(s);
      });
}

}  // namespace

// Connectivity is created after the services whose callbacks use it, so none of those callbacks
// may run before this function is done. connect comes last since it subscribes to all of them.
void buildSyncServices(Core::Services& s) {
  buildSession(s);
  buildWarehouse(s);
  buildSync(s);
  s.connectivity = std::make_unique<SystemConnectivity>();
  connect(s);
}

// Restoring the session comes last, so whatever it announces meets a loaded warehouse list and an
// engine that already follows the outbox.
void startSyncServices(Core::Services& s) {
  s.activeWarehouse->start();
  reloadWarehouses(s);
  s.sync->start();
  s.session->restore();
}

}  // namespace tarvik
