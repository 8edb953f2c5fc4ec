/*
 * Reshapes the server's sale and transfer records into the JSON the view reads. Both converters
 * read the record through `field` and write figures as fixed-decimal text, with three places for
 * quantities and two for money. The status, the currency and the zero discount and tax are
 * constants, not values read from the record.
 */
#include "core/sales/records.h"

#include "core/api/answers.h"
#include "core/platform/numbers.h"

namespace tarvik {

Json salesOrderFromServer(const Json& server) {
  Json lines = Json::array();
  // Missing items, or items that are not an array, leave `lines` an empty array.
  if (const Json& items = field(server, "items"); items.is_array()) {
    std::int64_t position = 0;
    for (const auto& item : items) {
      const Json& name = field(item, "producto");
      std::string productId = idText(field(item, "product_id"));
      double quantity = toNumber(field(item, "cantidad"));
      // The price is derived from the subtotal: 10 for 3 units gives 3.33. The line total is
      // formatted from the subtotal itself, since 3 times 3.33 would give 9.99. A quantity of zero
      // cannot be divided by, so the record's own unit price is used.
      double unitPrice = quantity == 0 ? toNumber(field(item, "precio_venta_unit"))
                                       : toNumber(field(item, "subtotal")) / quantity;
      lines.push_back(
          {{"id", ++position},
           {"product_ref", name.is_string() ? name.get<std::string>() : "P-" + productId},
           {"description", name.is_string() ? name.get<std::string>() : "Producto #" + productId},
           {"quantity", fixedDecimal(quantity, 3)},
           {"unit_price", fixedDecimal(unitPrice, 2)},
           {"discount_percent", "0.00"},
           {"tax_percent", "0.00"},
           {"line_total", fixedDecimal(toNumber(field(item, "subtotal")), 2)},
           {"unit_id", integerOrNull(field(item, "unit_id"))}});
    }
  }
  return {{"id", idOf(server)},
          {"code", "V-" + idText(field(server, "id"))},
          {"status", "confirmed"},
          {"warehouse_id", integerOrNull(field(server, "warehouse_id"))},
          {"currency", "EUR"},
          {"total", fixedDecimal(toNumber(field(server, "total")), 2)},
          {"notes", nullptr},
          {"created_at", field(server, "fecha")},
          {"seller", textOrNull(field(server, "vendedor"))},
          {"lines", std::move(lines)}};
}

Json transferFromServer(const Json& server) {
  // The record itself names the single product moved, so `lines` has exactly one entry.
  return {{"id", idOf(server)},
          {"from_warehouse_id", integerOrNull(field(server, "from_warehouse_id"))},
          {"to_warehouse_id", integerOrNull(field(server, "to_warehouse_id"))},
          {"reference", textOrNull(field(server, "producto"))},
          {"created_at", field(server, "created_at")},
          {"lines", Json::array({{{"product_id", integerOrNull(field(server, "product_id"))},
                                  {"quantity_base",
                                   fixedDecimal(toNumber(field(server, "cantidad_base")), 3)}}})}};
}

}  // namespace tarvik
