// foldForSearch as the SQL function tarvik_fold(text), for the client's local lists and
// tarvik-server's searches alike: both compare tarvik_fold(column) LIKE a folded pattern.
#pragma once

struct sqlite3;

namespace tarvik {

// Registers tarvik_fold on the connection; SQLite's result code.
int addSearchFolding(sqlite3* db);

}  // namespace tarvik
