/*
 * Fills the command table with four handlers that only read: each turns its JSON arguments into a
 * server path, fetches it and returns the reshaped answer. Sales and transfers go through the
 * converters of records.h, while the metrics come back as the answer's data part, unconverted.
 * Each handler captures its own copy of the server reader, so none depends on the parameter's
 * lifetime.
 */
#include "core/sales/commands.h"

#include "core/ipc/command_table.h"
#include "core/sales/records.h"

namespace tarvik {
namespace {

std::string salesReportQuery(const Json& a) {
  std::string period = a["period"];
  // Only these three literals pass, which is why the period can join the query unescaped; weekly
  // with warehouse 2 gives "?period=weekly&warehouse_id=2".
  if (period != "daily" && period != "weekly" && period != "monthly") {
    throw CommandFailure("El periodo debe ser daily, weekly o monthly.");
  }
  std::string query = "?period=" + period;
  if (a.contains("date") && a["date"].is_string()) query += "&date=" + urlEncode(a["date"]);
  if (auto w = optionalInteger(a, "warehouseId")) query += "&warehouse_id=" + std::to_string(*w);
  return query;
}

}  // namespace

void registerSalesCommands(CommandTable& table, ServerReads server) {
  table.add("sales.list", {kPageArg}, [server](const Json& a) {
    return mapPage(server.get("/sales" + pagingQuery(positiveArg(a, "page", 1), std::nullopt)),
                   salesOrderFromServer);
  });
  table.add("sales.get", {kIdArg}, [server](const Json& a) {
    Json data = dataOf(server.get("/sales/" + std::to_string(a["id"].get<std::int64_t>())));
    // Data that is not an object becomes null instead of a sale made of defaults.
    return data.is_object() ? salesOrderFromServer(data) : Json(nullptr);
  });
  table.add("transfers.list", {kPageArg}, [server](const Json& a) {
    return mapPage(server.get("/transfers" + pagingQuery(positiveArg(a, "page", 1), std::nullopt)),
                   transferFromServer);
  });
  table.add("metrics.sales",
            {{"period", ArgType::String},
             {"date", ArgType::String, false, true},
             {"warehouseId", ArgType::Integer, false, true}},
            [server](const Json& a) {
              return dataOf(server.get("/metrics/sales" + salesReportQuery(a)));
            });
}

}  // namespace tarvik
