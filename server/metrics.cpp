#include "server/routes.h"

namespace tarvik::server {

void addMetricsRoutes(Router&) {}

}  // namespace tarvik::server
