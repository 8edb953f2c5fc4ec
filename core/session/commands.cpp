/*
 * Registers the session commands in the command table. Each handler reads its text arguments,
 * calls the session and answers with a snapshot as JSON, which carries the status and the user but
 * not the token. The handlers hold the session by reference, so it must outlive their use.
 */
#include "core/session/commands.h"

#include "core/ipc/command_table.h"
#include "core/session/session.h"

namespace tarvik {

void registerSessionCommands(CommandTable& table, Session& session) {
  table.add("session.get", {}, [&session](const Json&) { return session.snapshot().toJson(); });
  table.add("session.login", {{"email", ArgType::String}, {"password", ArgType::String}},
            [&session](const Json& a) {
              return session.login(textArg(a, "email"), textArg(a, "password")).toJson();
            });
  table.add("session.register",
            {{"empresa", ArgType::String},
             {"name", ArgType::String},
             {"email", ArgType::String},
             {"password", ArgType::String},
             {"password_confirmation", ArgType::String}},
            [&session](const Json& a) {
              return session
                  .registerBusiness(textArg(a, "empresa"), textArg(a, "name"), textArg(a, "email"),
                                    textArg(a, "password"), textArg(a, "password_confirmation"))
                  .toJson();
            });
  table.add("session.logout", {}, [&session](const Json&) {
    // clearSession returns nothing, so the answer is read from the session afterwards.
    session.clearSession();
    return session.snapshot().toJson();
  });
}

}  // namespace tarvik
