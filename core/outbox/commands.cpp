/*
 * Puts the outbox in the command table: each handler reads its checked arguments, calls the outbox
 * and shapes the answer as JSON. Writing builds a validated operation first, so a malformed one is
 * refused before it can be sent or queued. The handlers hold the outbox by reference, so it must
 * outlive the table, and each that needs the context has its own copy.
 */
#include "core/outbox/commands.h"

#include "core/ipc/command_table.h"
#include "core/outbox/outbox.h"

namespace tarvik {
namespace {

OperationRequest operationFrom(const Json& args) {
  // Absent ids become null, which is enough for types whose path takes no id; the others are
  // refused while the endpoint is built.
  return buildOperation(textArg(args, "type"), args.value("ids", Json()), args.at("payload"));
}

std::vector<ArgSpec> operationArgs() {
  return {{"type", ArgType::String},
          {"ids", ArgType::Object, false, true},
          {"payload", ArgType::Object}};
}

Json operationList(const std::vector<Operation>& ops) {
  Json list = Json::array();
  for (const auto& op : ops) list.push_back(op.toJson());
  return list;
}

// The signed-in user's own count, and for everyone else only who and how many.
Json waitingJson(Outbox& outbox, const std::optional<std::string>& me) {
  // When nobody is signed in, this stays at an empty user and 0, and every waiting owner is listed
  // among the others.
  Json mine = {{"user", me ? maskedUser(*me) : ""}, {"count", 0}};
  Json others = Json::array();
  for (const auto& waiting : outbox.waitingByUser()) {
    if (me && waiting.ownerId == *me) {
      mine["count"] = waiting.count;
    } else {
      others.push_back({{"user", maskedUser(waiting.ownerId)}, {"count", waiting.count}});
    }
  }
  return {{"mine", mine}, {"others", others}};
}

}  // namespace

void registerOutboxCommands(CommandTable& table, Outbox& outbox, OutboxCommandContext context) {
  auto writeArgs = operationArgs();
  writeArgs.push_back({"online", ArgType::Boolean});
  table.add("ops.writeOrQueue", writeArgs, [&outbox, context](const Json& a) {
    const OperationRequest op = operationFrom(a);
    const WriteResult written =
        outbox.writeOrQueue(op, a.at("online").get<bool>(), context.token(), context.requestSync);
    // This callback may be left unset; the token, sync and owner callbacks are used without such a
    // test and must be set.
    if (written.queued && context.queued) context.queued(op);
    return Json{{"queued", written.queued}, {"result", written.result}};
  });
  table.add("outbox.queued", {},
            [&outbox](const Json&) { return operationList(outbox.listQueuedOperations()); });
  table.add("outbox.failed", {},
            [&outbox](const Json&) { return operationList(outbox.listFailedOperations()); });
  table.add("outbox.waiting", {}, [&outbox, context](const Json&) {
    return waitingJson(outbox, context.signedInOwner());
  });
  table.add("outbox.retry", {{"id", ArgType::String}}, [&outbox](const Json& a) {
    outbox.retryOperation(textArg(a, "id"));
    return Json();
  });
  table.add("outbox.retryAll", {}, [&outbox, context](const Json&) {
    const std::int64_t retried = outbox.retryAllFailed();
    // A sync is asked for only when at least one failed operation was retried.
    if (retried > 0) context.requestSync();
    return Json{{"retried", retried}};
  });
  table.add("outbox.discard", {{"id", ArgType::String}}, [&outbox](const Json& a) {
    outbox.discardOperation(textArg(a, "id"));
    return Json();
  });
}

}  // namespace tarvik
