// The reports' commands: the sales workbook built from the report the view shows.
#pragma once

namespace tarvik {

class CommandTable;

void registerReportCommands(CommandTable& table);

}  // namespace tarvik
