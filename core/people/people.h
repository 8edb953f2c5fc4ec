// The company's warehouses and users: their local copies (entity caches), the warehouse picker's
// search and the deletion of a user.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "core/cache/entity_cache.h"

namespace tarvik {

class People {
 public:
  explicit People(CacheParts parts);

  EntityCache warehouses;
  // Its hydration also removes the local users the server no longer lists, once every page has
  // been read.
  EntityCache users;

  Json searchWarehouses(const std::string& token, const std::string& search) const;
  // Deletes the user on the server, then its local row; a refused delete keeps the row.
  void deleteUser(const std::string& token, std::int64_t id);

 private:
  CacheParts parts_;
};

}  // namespace tarvik
