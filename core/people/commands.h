// The commands of warehouses and users: local lists and records, the warehouse picker's search,
// a user's server record, its deletion and the permissions of a role.
#pragma once

#include "core/api/answers.h"

namespace tarvik {

class CommandTable;
class People;

void registerPeopleCommands(CommandTable& table, People& people, ServerReads server);

}  // namespace tarvik
