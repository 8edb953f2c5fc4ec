// The reports' commands: the sales workbook built from the report the view shows, handed to the
// view as bytes (browser mode downloads them) or saved where the user chooses (the window).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tarvik {

class CommandTable;

// Where the user wants a file saved (the host's dialog); nothing when they cancel.
using AskWhereToSave =
    std::function<std::optional<std::filesystem::path>(const std::string& suggestedName)>;

void registerReportCommands(CommandTable& table, AskWhereToSave askWhereToSave);

}  // namespace tarvik
