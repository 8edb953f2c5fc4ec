// What the user saved, in the local copies in the same core call: the server's answer to an
// accepted write, or the change itself while it waits in the queue. The next screen reading the
// cache shows what was saved, not the record of the last sync.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/app/services.h"

namespace tarvik {

// The local tables written (none for a write whose answer carries no record the cache keeps).
std::vector<std::string> keepSavedAnswer(Core::Services& s, const std::string& opType,
                                         const Json& answer);

// A change of a record that went to the queue, laid over the record's local copy at once, so that
// the screens and the record's next edit show what the user saved while it waits. The server's
// figures come back with the next pull once the queue has sent it (or dropped it). The tables
// written.
std::vector<std::string> keepQueuedChange(Core::Services& s, const std::string& opType,
                                          const std::string& endpoint, const Json& payload);

// The answers accepted since `from` (RecentAnswers::next) that wrote `table`, written again over
// the rows a pull is writing from pages that may have left the server before them.
void keepAnswersSince(Core::Services& s, std::uint64_t from, const std::string& table);

// Every change of `table` still waiting in the signed-in user's queue, laid again over the rows a
// pull is writing from the server's figures of before.
void keepQueuedChangesOf(Core::Services& s, const std::string& table);

}  // namespace tarvik
