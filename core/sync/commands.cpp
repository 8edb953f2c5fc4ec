/*
 * Binds command names to calls on the session, connectivity, sync engine, active warehouse and
 * outbox. Each handler unpacks its JSON arguments, calls the service and turns the result back
 * into JSON, or null when there is nothing to tell. The handlers keep a reference to the services,
 * which therefore have to outlive every call made through the command table. Writes go to the
 * outbox, and some of them ask the engine for a sync afterwards.
 */
#include "core/outbox/uuid.h"
#include "core/sync/wiring.h"

namespace tarvik {
namespace {

// Throws when the key is absent or its value is not a string; there is no default.
std::string text(const Json& args, const char* key) {
  return args.at(key).get<std::string>();
}

// Absent `ids` become a null JSON value, while an absent `type` or `payload` throws.
OperationRequest operationFrom(const Json& args) {
  return buildOperation(text(args, "type"), args.value("ids", Json()), args.at("payload"));
}

// Shared by the three commands that carry an operation. operationFrom reads the same three names,
// so the two have to change together.
std::vector<ArgSpec> operationArgs() {
  return {{"type", ArgType::String},
          {"ids", ArgType::Object, false, true},
          {"payload", ArgType::Object}};
}

Json operationList(const std::vector<Operation>& ops) {
  // Starts as an array so that no operations gives [] and not null.
  Json list = Json::array();
  for (const auto& op : ops) list.push_back(op.toJson());
  return list;
}

// The signed-in user's own count, and for everyone else only who and how many.
Json waitingJson(Outbox& outbox, const Session& session) {
  // When nobody is signed in, `mine` stays at an empty user with count 0 and every waiting owner
  // is listed under `others`.
  const auto me = session.ownerAndToken();
  Json mine = {{"user", me ? maskedUser(me->first) : ""}, {"count", 0}};
  Json others = Json::array();
  for (const auto& waiting : outbox.waitingByUser()) {
    // Owners are compared by their real ids; masking is applied only to what goes into the answer.
    if (me && waiting.ownerId == me->first) {
      mine["count"] = waiting.count;
    } else {
      others.push_back({{"user", maskedUser(waiting.ownerId)}, {"count", waiting.count}});
    }
  }
  return {{"mine", mine}, {"others", others}};
}

void registerSessionCommands(Core::Services& s) {
  auto& t = s.commands;
  t.add("session.get", {}, [&s](const Json&) { return s.session->snapshot().toJson(); });
  t.add("session.login", {{"email", ArgType::String}, {"password", ArgType::String}},
        [&s](const Json& a) {
          return s.session->login(text(a, "email"), text(a, "password")).toJson();
        });
  t.add("session.register",
        {{"empresa", ArgType::String},
         {"name", ArgType::String},
         {"email", ArgType::String},
         {"password", ArgType::String},
         {"password_confirmation", ArgType::String}},
        [&s](const Json& a) {
          return s.session
              ->registerBusiness(text(a, "empresa"), text(a, "name"), text(a, "email"),
                                 text(a, "password"), text(a, "password_confirmation"))
              .toJson();
        });
  t.add("session.logout", {}, [&s](const Json&) {
    // The session is cleared before the snapshot is taken, so the answer describes the signed-out
    // state.
    s.session->clearSession();
    return s.session->snapshot().toJson();
  });
}

void registerConnectionCommands(Core::Services& s) {
  auto& t = s.commands;
  t.add("connection.get", {}, [&s](const Json&) {
    return Json{{"online", s.connectivity->online()}};
  });
  t.add("connection.force", {{"online", ArgType::Boolean, true, true}}, [&s](const Json& a) {
    // Checked before anything else, so without test hooks the connectivity is left as it was.
    if (!s.options.testHooks) throw CommandFailure("Comando no disponible.");
    const Json& online = a.at("online");
    // Null and false mean different things here: null passes an empty optional, false passes an
    // optional that holds false.
    s.connectivity->force(online.is_null() ? std::nullopt
                                           : std::optional<bool>(online.get<bool>()));
    return Json{{"online", s.connectivity->online()}};
  });
  t.add("window.visible", {}, [&s](const Json&) {
    s.sync->trigger(SyncTrigger::WindowVisible);
    return Json();
  });
}

void registerSyncStateCommands(Core::Services& s) {
  auto& t = s.commands;
  t.add("sync.get", {}, [&s](const Json&) { return s.sync->state().toJson(); });
  // Blocks until the sync it starts has ended and answers with the state after it. When a sync is
  // already running or nobody is signed in, it answers at once with the current state.
  t.add("sync.now", {}, [&s](const Json&) { return s.sync->syncNow().toJson(); });
  t.add("activeWarehouse.get", {}, [&s](const Json&) { return s.activeWarehouse->toJson(); });
  t.add("activeWarehouse.set", {{"id", ArgType::Integer}}, [&s](const Json& a) {
    s.activeWarehouse->set(a.at("id").get<std::int64_t>());
    return s.activeWarehouse->toJson();
  });
}

void registerOperationCommands(Core::Services& s) {
  auto& t = s.commands;
  // Writing handlers outlive this function, so ops.writeOrQueue takes a copy of this callable and
  // not a reference to it.
  const auto syncRequest = [&s] { s.sync->requestSync(); };
  t.add("ops.send", operationArgs(), [&s](const Json& a) {
    std::optional<std::string> token;
    // An empty token text is turned into no token at all, so sendNow can tell the two apart by the
    // optional alone.
    if (auto current = s.session->token(); !current.empty()) token = current;
    return s.outbox->sendNow(operationFrom(a), token, newUuid());
  });
  t.add("ops.queue", operationArgs(), [&s](const Json& a) {
    const OperationRequest op = operationFrom(a);
    return Json{{"id", s.outbox->queueOperation(op, false, nullptr).id}};
  });
  auto writeArgs = operationArgs();
  writeArgs.push_back({"online", ArgType::Boolean});
  t.add("ops.writeOrQueue", writeArgs, [&s, syncRequest](const Json& a) {
    // `online` is the caller's view, taken from the arguments; the connectivity service is not
    // asked here.
    const WriteResult written = s.outbox->writeOrQueue(operationFrom(a), a.at("online").get<bool>(),
                                                       s.session->token(), syncRequest);
    return Json{{"queued", written.queued}, {"result", written.result}};
  });
  t.add("outbox.queued", {},
        [&s](const Json&) { return operationList(s.outbox->listQueuedOperations()); });
  t.add("outbox.failed", {},
        [&s](const Json&) { return operationList(s.outbox->listFailedOperations()); });
  t.add("outbox.waiting", {}, [&s](const Json&) { return waitingJson(*s.outbox, *s.session); });
  t.add("outbox.retry", {{"id", ArgType::String}}, [&s](const Json& a) {
    s.outbox->retryOperation(text(a, "id"));
    return Json();
  });
  t.add("outbox.retryAll", {}, [&s](const Json&) {
    const std::int64_t retried = s.outbox->retryAllFailed();
    // With nothing retried there is nothing new to send, so no sync is requested. The request does
    // not wait, and the count is answered while the sync may still be running.
    if (retried > 0) s.sync->requestSync();
    return Json{{"retried", retried}};
  });
  t.add("outbox.discard", {{"id", ArgType::String}}, [&s](const Json& a) {
    s.outbox->discardOperation(text(a, "id"));
    return Json();
  });
}

}  // namespace

void registerSyncCommands(Core::Services& s) {
  registerSessionCommands(s);
  registerConnectionCommands(s);
  registerSyncStateCommands(s);
  registerOperationCommands(s);
}

}  // namespace tarvik
