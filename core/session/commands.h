// The session's commands: the current session, sign-in, registering a business, sign-out.
#pragma once

namespace tarvik {

class CommandTable;
class Session;

void registerSessionCommands(CommandTable& table, Session& session);

}  // namespace tarvik
