#include "server/routes.h"

namespace tarvik::server {

void addTransferRoutes(Router&) {}

}  // namespace tarvik::server
