#pragma once

#include <string>

#include "server/db.h"

namespace tarvik::server {

// Seeds the demo business once; returns the sign-in lines to print.
std::string seedDemo(Db& db);
// Adds `count` products with units, stock and minimums (one in fifty below it in the first
// warehouse) to the benchmark business (made on first use); returns its admin credentials.
std::string seedProducts(Db& db, int count);
// Adds `count` one-line sales of the benchmark business's products, spread over the previous
// calendar month; returns a line naming a date of that month. Needs seedProducts first.
std::string seedSales(Db& db, int count);

}  // namespace tarvik::server
