/*
 * Declares one registration function per resource; each takes the Router that its routes are to be
 * added to.
 */
#pragma once

#include "server/http.h"

namespace tarvik::server {

void addAuthRoutes(Router& router);
void addUnitRoutes(Router& router);
void addWarehouseRoutes(Router& router);
void addUserRoutes(Router& router);
void addProductRoutes(Router& router);
void addSaleRoutes(Router& router);
void addTransferRoutes(Router& router);
void addMetricsRoutes(Router& router);

}  // namespace tarvik::server
