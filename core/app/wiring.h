// Builds the session, the outbox, the connection state, the active warehouse and the sync engine
// onto the data services, ties their changes together (events to the view, the sync engine's
// automatic starts, the bound-warehouse rule).
#pragma once

#include "core/app/services.h"

namespace tarvik {

void buildSyncServices(Core::Services& s);
// Restores the session and reads the starting state; runs on a worker, never the window's thread.
void startSyncServices(Core::Services& s);
// A write that went to the queue: laid over the local copy, and the screens told.
void keepQueuedWrite(Core::Services& s, const OperationRequest& op);

}  // namespace tarvik
