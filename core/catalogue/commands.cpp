/*
 * Binds command names to Catalogue calls and direct server reads. Each handler takes its arguments
 * as Json, turns them into typed values and returns the Json answer. Handlers for local data go
 * straight to the catalogue, while those that reach the server first ask `server` for the token at
 * the time of the call. The handlers hold the catalogue by reference, so it must outlive the
 * table, but each keeps its own copy of `server`.
 */
#include "core/catalogue/commands.h"

#include "core/catalogue/catalogue.h"
#include "core/catalogue/records.h"
#include "core/ipc/command_table.h"

namespace tarvik {
namespace {

// Reading the id as an integer before it joins the path means a Json value of another type, such
// as text, throws instead of ending up in the URL. For "/products" and 42 the result is
// "/products/42".
std::string idPath(const char* resource, const Json& id) {
  return std::string(resource) + "/" + std::to_string(id.get<std::int64_t>());
}

void registerUnitCommands(CommandTable& table, Catalogue& catalogue, const ServerReads& server) {
  table.add("units.list", {kSearchArg, kPageArg, kPerPageArg},
            [&catalogue](const Json& a) { return catalogue.units.listLocal(listQueryFrom(a)); });
  table.add("units.get", {kIdArg},
            [&catalogue](const Json& a) { return catalogue.units.getLocal(a["id"]); });
  table.add(
      "units.fetch", {kSearchArg, kPageArg, kPerPageArg}, [&catalogue, server](const Json& a) {
        // The same conversion as in units.list, so the cached and the online list read their
        // search and paging arguments alike.
        const ListQuery query = listQueryFrom(a);
        return catalogue.fetchUnitRows(server.token(), query.search, query.page, query.perPage);
      });
  table.add(
      "units.ensureBase", {{"id", ArgType::Integer, false, true}},
      [&catalogue, server](const Json& a) {
        // An absent id is passed on as an empty optional, which makes the catalogue look for the
        // base unit, or create it. The answer is wrapped in an object with the id.
        return Json{{"id", catalogue.ensureBaseUnit(server.token(), optionalInteger(a, "id"))}};
      });
}

void registerProductCommands(CommandTable& table, Catalogue& catalogue, const ServerReads& server) {
  // One spec shared by the three commands on a product's units, so they agree on the argument's
  // name and type.
  const ArgSpec productId{"productId", ArgType::Integer};
  table.add("products.list", {kSearchArg, kPageArg, kPerPageArg}, [&catalogue](const Json& a) {
    const ListQuery query = listQueryFrom(a);
    return catalogue.listLocalProducts(query.search, query.page, query.perPage);
  });
  table.add("products.byCode", {{"code", ArgType::String}},
            [&catalogue](const Json& a) { return catalogue.findLocalProductByCode(a["code"]); });
  table.add("products.get", {kIdArg},
            [&catalogue](const Json& a) { return catalogue.getLocalProduct(a["id"]); });
  table.add("products.fetch", {kIdArg}, [server](const Json& a) {
    // Bypasses the catalogue: the server's record is converted to the local field names and
    // returned, with no write to the cache here.
    return productFromServer(recordOf(server.get(idPath("/products", a["id"]))));
  });
  table.add("products.search",
            {{"q", ArgType::String}, {"withPrice", ArgType::Boolean, false, true}},
            [&catalogue, server](const Json& a) {
              // Comparing Json values lets a missing or null flag count as false. Converting a
              // null straight to bool would throw.
              const bool withPrice = a.value("withPrice", Json(false)) == Json(true);
              return catalogue.searchProducts(
                  server.token(), a["q"],
                  withPrice ? ProductOptionDetail::SalePrice : ProductOptionDetail::Code);
            });
  table.add("products.units", {productId}, [&catalogue](const Json& a) {
    return catalogue.listLocalProductUnits(a["productId"]);
  });
  table.add("products.addUnit", {productId, {"unitId", ArgType::Integer}},
            [&catalogue, server](const Json& a) {
              catalogue.addProductUnit(server.token(), a["productId"], a["unitId"]);
              // The catalogue method returns nothing, but a handler must give a Json value, so
              // success is answered with null. A failure leaves as an exception before this line.
              return Json(nullptr);
            });
  table.add("products.removeUnit", {productId, {"unitId", ArgType::Integer}},
            [&catalogue, server](const Json& a) {
              catalogue.removeProductUnit(server.token(), a["productId"], a["unitId"]);
              return Json(nullptr);
            });
}

}  // namespace

// `server` may be a temporary, since the handlers capture it by copy. `catalogue` may not, because
// they run long after this function returns.
void registerCatalogueCommands(CommandTable& table, Catalogue& catalogue, ServerReads server) {
  registerUnitCommands(table, catalogue, server);
  registerProductCommands(table, catalogue, server);
}

}  // namespace tarvik
