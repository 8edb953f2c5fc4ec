#include "server/seed.h"

namespace tarvik::server {

std::string seedDemo(Db&) {
  return {};
}
std::string seedProducts(Db&, int) {
  return {};
}

}  // namespace tarvik::server
