// The sync engine's commands: its state, a sync now, and the window coming into view (which
// may start one).
#pragma once

namespace tarvik {

class CommandTable;
class SyncEngine;

void registerSyncCommands(CommandTable& table, SyncEngine& sync);

}  // namespace tarvik
