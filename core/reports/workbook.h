// The sales workbook: a month's report, as the metrics screen shows it, written as an Office Open
// XML workbook (.xlsx) with libxlsxwriter. It is built from the report already on screen, so
// exporting makes no request.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace tarvik {

inline constexpr const char* kWorkbookMediaType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// "ventas-" + the year and month of `desde` + ".xlsx".
std::string salesWorkbookName(const nlohmann::json& report);

// Writes the workbook of `report` (the `data` of the server's sales report) to `file`, one row of
// each sheet in memory at a time. Throws std::runtime_error with a Spanish message when the
// report lacks its period, when one of its lists would not fit in a sheet (refused before the
// file is created) or when the file cannot be written.
void writeSalesWorkbook(const nlohmann::json& report, const std::filesystem::path& file);

// The day before a YYYY-MM-DD date (the last day of a report is the day before `hasta`).
std::string dayBefore(const std::string& date);
// A series point's full label: "7 may" for a date, "09:00" for an hour, anything else as it is.
std::string seriesFullLabel(const std::string& label);

}  // namespace tarvik
