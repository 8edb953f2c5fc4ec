/*
 * Bridges foldForSearch into SQL: a registered connection passes each argument through fold, and
 * NULL stays NULL.
 */
#include "text/sqlite_fold.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "text/fold.h"

namespace tarvik {
namespace {

void fold(sqlite3_context* context, int, sqlite3_value** args) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
  if (text == nullptr) {
    sqlite3_result_null(context);
    return;
  }
  // The length is read after sqlite3_value_text, whose conversion to UTF-8 can change it.
  const std::string folded =
      foldForSearch(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(args[0]))));
  // SQLITE_TRANSIENT makes SQLite copy the bytes before folded is destroyed.
  sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

}  // namespace

int addSearchFolding(sqlite3* db) {
  // SQLITE_DETERMINISTIC lets indexes on expressions use the function.
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  return sqlite3_create_function_v2(db, "tarvik_fold", 1, flags, nullptr, fold, nullptr, nullptr,
                                    nullptr);
}

}  // namespace tarvik
