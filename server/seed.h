#pragma once

#include <string>

#include "server/db.h"

namespace tarvik::server {

// Seeds the demo business once; returns the sign-in lines to print.
std::string seedDemo(Db& db);
// Adds `count` products with units and stock to the benchmark business (made on first use);
// returns its admin credentials.
std::string seedProducts(Db& db, int count);

}  // namespace tarvik::server
