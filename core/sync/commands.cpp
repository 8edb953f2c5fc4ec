#include "core/sync/commands.h"

#include "core/ipc/command_table.h"
#include "core/sync/sync_engine.h"

namespace tarvik {

void registerSyncCommands(CommandTable& table, SyncEngine& sync) {
  table.add("sync.get", {}, [&sync](const Json&) { return sync.state().toJson(); });
  table.add("sync.now", {}, [&sync](const Json&) { return sync.syncNow().toJson(); });
  table.add("window.visible", {}, [&sync](const Json&) {
    sync.trigger(SyncTrigger::WindowVisible);
    return Json();
  });
}

}  // namespace tarvik
