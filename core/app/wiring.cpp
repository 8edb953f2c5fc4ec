#include "core/app/wiring.h"

#include <algorithm>

#include "core/app/saved_answers.h"
#include "core/inventory/stock_figure.h"
#include "core/platform/log.h"

namespace tarvik {
namespace {

std::filesystem::path keyDirFor(const CoreOptions& options) {
  return options.configDir.empty() ? defaultKeyDir() : options.configDir;
}

// The permission that covers each module's data; a module the user may not read is not pulled
// (the server would only refuse it). Units and warehouses are read by every member.
const char* permissionFor(const std::string& module) {
  if (module == "users") return "users.view";
  if (module == "products") return "products.view";
  if (module == "stock_items") return "inventory.view";
  return nullptr;
}

Hydrator entityHydrator(const char* module, EntityCache& cache) {
  return {module, [&cache](const OwnerScope& o, const PageProgress& p) { cache.hydrate(o, p); }};
}

void tellTablesChanged(Core::Services& s, const std::vector<std::string>& tables) {
  s.emit("changed", {{"tables", tables}});
}

void reloadWarehouses(Core::Services& s) {
  try {
    s.activeWarehouse->reloadWarehouses();
  } catch (const std::exception& e) {
    logLine(std::string("[db] No se pudieron leer los almacenes: ") + e.what());
  }
}

// Tables the core wrote for a write of the user's: the active-warehouse list follows a warehouse
// written, and the screens hear of every table.
void tellWritten(Core::Services& s, const std::vector<std::string>& tables) {
  if (tables.empty()) return;
  if (std::find(tables.begin(), tables.end(), "warehouses") != tables.end()) reloadWarehouses(s);
  tellTablesChanged(s, tables);
}

// Each page a hydrator writes is news for the screens that read its table. The page holds the
// server's figures of when it left the server, perhaps before one of the user's writes was
// accepted or queued: those are written over it again before its transaction ends (answers, then
// the changes still waiting, which are newer), so no reader ever sees a saved change undone.
Hydrator tellingPages(Core::Services& s, const Hydrator& hydrator) {
  return {hydrator.module, [&s, hydrator](const OwnerScope& o, const PageProgress& progress) {
            const std::uint64_t from = s.recentAnswers.next();
            hydrator.run(o, [&](std::int64_t done, std::int64_t total) {
              keepAnswersSince(s, from, hydrator.module);
              keepQueuedChangesOf(s, hydrator.module);
              if (progress) progress(done, total);
              tellTablesChanged(s, {hydrator.module});
            });
            s.recentAnswers.pulled(hydrator.module, from);
          }};
}

HydratorPlan hydratorPlan(Core::Services& s) {
  return [&s](std::optional<std::int64_t> warehouseId) {
    std::vector<Hydrator> all = {
        entityHydrator("units", s.catalogue->units),
        entityHydrator("warehouses", s.people->warehouses),
        entityHydrator("users", s.people->users),
        {"products",
         [&s](const OwnerScope& o, const PageProgress& p) { s.catalogue->hydrateProducts(o, p); }},
    };
    if (warehouseId) {
      all.push_back(
          {"stock_items", [&s, id = *warehouseId](const OwnerScope& o, const PageProgress& p) {
             s.stock->hydrateStockItems(o, id, p);
           }});
    }
    const auto user = s.session->snapshot().user;
    const std::vector<std::string> permissions =
        user ? user->permissions : std::vector<std::string>{};
    std::vector<Hydrator> plan;
    for (auto& hydrator : all) {
      const char* needed = permissionFor(hydrator.module);
      if (!needed || hasPermission(permissions, needed)) plan.push_back(tellingPages(s, hydrator));
    }
    return plan;
  };
}

// The scope of work that starts now: a token and the owner generation of the same owner. The
// generation is read on both sides of the token instead of under the session's lock: a read of the
// queue asks the session who is signed in while it holds the database, so waiting for the database
// under the session's lock deadlocked the two. A change of user clears the old token before it
// moves the generation, so a generation unchanged around the token belongs to it.
std::optional<OwnerScope> currentOwner(const Session& session, DatabaseOpener& database) {
  for (;;) {
    const std::uint64_t before = database.open()->ownerGeneration();
    const auto token = session.authenticatedToken();
    if (!token) return std::nullopt;
    if (database.open()->ownerGeneration() == before) return OwnerScope{*token, before};
  }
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
      [&s](std::int64_t id) { return s.stock->isWarehouseHydrated(id); },
      [&s](std::int64_t id) {
        if (auto owner = currentOwner(*s.session, *s.database))
          s.stock->hydrateStockItems(*owner, id);
      },
      [&s] {
        return s.people->warehouses.listLocal({"", true, 1, 200}).value("rows", Json::array());
      },
  };
  WarehouseContext context{
      [&s] { return s.connectivity->online(); },
      [&s] {
        const auto user = s.session->snapshot().user;
        return user ? user->warehouse_id : std::nullopt;
      },
  };
  s.activeWarehouse =
      std::make_unique<ActiveWarehouse>(*s.settings, std::move(sources), std::move(context));
}

void buildSync(Core::Services& s) {
  s.outbox = std::make_unique<Outbox>(*s.database, *s.secrets, s.http, *s.api,
                                      apiBaseUrl(s.options.apiUrl, *s.settings), s.clock);
  s.outbox->setFirstSendBody([&s](const OperationRequest& op,
                                  const std::optional<std::string>& token) -> std::optional<Json> {
    if (!takesServerFigure(op.opType, op.payload)) return std::nullopt;
    return withServerFigure(*s.api, token, op.opType, op.endpoint, op.payload);
  });
  s.outbox->setAnswered([&s](const std::string& opType, const Json& answer) {
    tellWritten(s, keepSavedAnswer(s, opType, answer));
  });
  s.outbox->setCurrentUser([&s]() -> std::optional<OutboxUser> {
    auto signedIn = s.session->ownerAndToken();
    if (!signedIn) return std::nullopt;
    return OutboxUser{std::move(signedIn->first), std::move(signedIn->second)};
  });
  SyncInputs inputs{
      [&s] { return currentOwner(*s.session, *s.database); },
      [&s] { return s.database->open()->ownerGeneration(); },
      [&s] { return s.activeWarehouse->id(); },
      [&s] { return s.connectivity->online(); },
  };
  s.sync = std::make_unique<SyncEngine>(*s.outbox, *s.settings, s.clock, std::move(inputs),
                                        hydratorPlan(s));
}

void connect(Core::Services& s) {
  s.session->subscribe([&s](const SessionSnapshot& snapshot) {
    s.emit("session", snapshot.toJson());
    s.activeWarehouse->enforceBinding();
    s.sync->trigger(SyncTrigger::StateChanged);
  });
  s.session->onOwnerWipe([&s] {
    s.activeWarehouse->clear();
    s.sync->ownerChanged();
  });
  s.connectivity->subscribe([&s](bool online) {
    s.emit("online", {{"online", online}});
    s.sync->trigger(SyncTrigger::StateChanged);
  });
  s.activeWarehouse->subscribe([&s](bool idChanged) {
    s.emit("activeWarehouse", s.activeWarehouse->toJson());
    if (idChanged) s.sync->trigger(SyncTrigger::StateChanged);
  });
  s.outbox->onChange([&s] { tellTablesChanged(s, {"outbox"}); });
  s.sync->subscribe(
      [&s, lastSeen = std::make_shared<std::atomic<std::int64_t>>(0)](const SyncState& state) {
        s.emit("sync", state.toJson());
        // Read before the sync is reported done, so whoever waited for it sees the new list.
        if (lastSeen->exchange(state.lastSyncAt) != state.lastSyncAt) reloadWarehouses(s);
      });
}

}  // namespace

void buildSyncServices(Core::Services& s) {
  buildSession(s);
  buildWarehouse(s);
  buildSync(s);
  s.connectivity = std::make_unique<SystemConnectivity>();
  connect(s);
}

void keepQueuedWrite(Core::Services& s, const OperationRequest& op) {
  try {
    tellWritten(s, keepQueuedChange(s, op.opType, op.endpoint, op.payload));
  } catch (const std::exception& e) {
    // The operation waits in the queue all the same; the copy catches up when it is sent.
    logLine("[outbox] La copia local no recogió el cambio encolado " + op.opType + ": " + e.what());
  }
}

void startSyncServices(Core::Services& s) {
  s.activeWarehouse->start();
  reloadWarehouses(s);
  s.sync->start();
  s.session->restore();
}

}  // namespace tarvik
