/*
 * Answers two reports: sales over a period, and the state of the stock. For sales, the period name
 * and date become calendar bounds in local time, the warehouse is settled by the user's role, and
 * the figures are read from tables already summed by hour and by day. Those queries share one
 * WHERE clause and one binding function, so the two must change together. The inventory report
 * reads the current stock rows instead.
 */
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

#include "server/decimal.h"
#include "server/records.h"
#include "server/routes.h"
#include "server/validation.h"

namespace tarvik::server {

namespace {

constexpr std::size_t kTopProducts = 10;

// A half-open span in two forms: epoch seconds for the answer, and date text for the queries,
// where year-first, zero-padded dates compare as strings in date order. Both forms must describe
// the same days.
struct Period {
  std::string kind;  // daily, weekly, monthly
  std::tm start{};   // local midnight of the first day
  std::int64_t from = 0;
  std::int64_t to = 0;  // exclusive
  // The same as local dates, the way kept totals are filed.
  std::string firstDay;
  std::string endDay;  // exclusive
};

std::tm today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::optional<std::tm> parseDate(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The length check refuses 2024-1-5. The %c is there to stay unread: a fourth field means text
  // was left after the day, as in 2024-01-5x.
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) {
    return std::nullopt;
  }
  std::tm date{};
  date.tm_year = y - 1900;
  date.tm_mon = m - 1;
  date.tm_mday = d;
  date.tm_hour = 12;  // normalising at noon keeps a DST change from moving the day
  date.tm_isdst = -1;
  // mktime carries impossible dates over, turning 30 February 2023 into 2 March, so a field that
  // moved shows that the date doesn't exist.
  std::tm check = date;
  if (std::mktime(&check) == -1 || check.tm_year != date.tm_year || check.tm_mon != date.tm_mon ||
      check.tm_mday != date.tm_mday) {
    return std::nullopt;
  }
  // The normalised copy is returned because mktime has also filled in its tm_wday, which periodOf
  // needs for weeks.
  return check;
}

// Local midnight of a calendar day, `days` and `months` after `date`.
std::tm shifted(std::tm date, int days, int months) {
  // mktime carries fields that are out of range, so 31 December plus one day is 1 January, and it
  // refreshes tm_wday. Callers shift by months only from the first of a month; 31 January plus one
  // month would land in March.
  date.tm_mday += days;
  date.tm_mon += months;
  date.tm_hour = 12;
  date.tm_min = date.tm_sec = 0;
  date.tm_isdst = -1;
  std::mktime(&date);
  return date;
}

std::int64_t midnight(std::tm date) {
  date.tm_hour = date.tm_min = date.tm_sec = 0;
  // The offset is worked out afresh, since midnight and noon can differ in it on the day the
  // clocks change.
  date.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&date));
}

std::string dateText(const std::tm& date) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date.tm_year + 1900, date.tm_mon + 1,
                date.tm_mday);
  return buf;
}

// Weeks start on Monday; months on their first day.
Period periodOf(const std::string& kind, std::tm date) {
  Period period;
  period.kind = kind;
  if (kind == "weekly") {
    // tm_wday counts from Sunday as 0, so this gives the days since Monday: 2 for Wednesday (3), 6
    // for Sunday (0).
    date = shifted(date, -((date.tm_wday + 6) % 7), 0);
  } else if (kind == "monthly") {
    date = shifted(date, 1 - date.tm_mday, 0);
  }
  period.start = date;
  period.from = midnight(date);
  // Moving the calendar day instead of adding 24 hours keeps the end at midnight when a day lasts
  // 23 or 25 hours.
  const std::tm end = kind == "daily"    ? shifted(date, 1, 0)
                      : kind == "weekly" ? shifted(date, 7, 0)
                                         : shifted(date, 0, 1);
  period.to = midnight(end);
  period.firstDay = dateText(date);
  period.endDay = dateText(end);
  return period;
}

// Takes the whole calendar period before this one, so March is compared with February despite
// their lengths, and a period still running with a complete one.
Period previousOf(const Period& period) {
  const std::tm before = period.kind == "daily"    ? shifted(period.start, -1, 0)
                         : period.kind == "weekly" ? shifted(period.start, -7, 0)
                                                   : shifted(period.start, 0, -1);
  return periodOf(period.kind, before);
}

// The empty points of the series: every hour of a day, or every day of a week or a month.
std::vector<std::string> serieLabels(const Period& period) {
  // Labels must be spelled as salesReport spells its keys, plain hours such as 7 or dates as in
  // dia; otherwise a point with sales would show zero.
  std::vector<std::string> labels;
  if (period.kind == "daily") {
    for (int hour = 0; hour < 24; ++hour) labels.push_back(std::to_string(hour));
    return labels;
  }
  for (std::tm day = period.start; midnight(day) < period.to; day = shifted(day, 1, 0)) {
    labels.push_back(dateText(day));
  }
  return labels;
}

// Every query below reads the kept totals of a period: of one business, of one warehouse or all.
constexpr const char* kPeriodRows =
    " WHERE t.company_id = ? AND t.dia >= ? AND t.dia < ? AND (? IS NULL OR t.warehouse_id = ?)";

// Follows the order of the question marks in kPeriodRows, so a query that uses it can't have
// others of its own. The warehouse goes in twice: for the NULL test that opens the filter to every
// warehouse, and for the comparison.
void bindPeriod(Stmt& rows, std::int64_t companyId, std::optional<std::int64_t> warehouse,
                const Period& period) {
  rows.bindAll(companyId, period.firstDay, period.endDay, warehouse, warehouse);
}

double revenue(Conn& db, std::int64_t companyId, std::optional<std::int64_t> warehouse,
               const Period& period) {
  auto row = db.prepare(std::string("SELECT COALESCE(SUM(t.ingresos), 0) FROM sales_by_hour t") +
                        kPeriodRows);
  bindPeriod(row, companyId, warehouse, period);
  // A sum without GROUP BY gives exactly one row even when nothing matches, and COALESCE turns its
  // NULL into 0.
  row.step();
  return row.real(0);
}

struct ProductTotal {
  std::int64_t productId = 0;
  double ingresos = 0;
  double unidades = 0;
};

// The first kTopProducts by `measure`, ties by product id.
json topProducts(Conn& db, std::vector<ProductTotal> totals, double ProductTotal::*measure,
                 const std::string& name) {
  // Sorting reorders totals, which is a copy because the caller ranks the same list twice. The min
  // keeps the sorted part within the list when fewer than ten products were sold.
  const auto count = std::min(kTopProducts, totals.size());
  std::partial_sort(totals.begin(), totals.begin() + static_cast<std::ptrdiff_t>(count),
                    totals.end(), [measure](const ProductTotal& a, const ProductTotal& b) {
                      if (a.*measure != b.*measure) return a.*measure > b.*measure;
                      return a.productId < b.productId;
                    });
  json list = json::array();
  for (std::size_t i = 0; i < count; ++i) {
    // Names are looked up for the few winners, which spares a join over every product sold.
    auto nombre = db.prepare("SELECT nombre FROM products WHERE id = ?");
    nombre.bind(1, totals[i].productId);
    nombre.step();
    const double value = measure == &ProductTotal::ingresos ? roundMoney(totals[i].ingresos)
                                                            : roundQuantity(totals[i].unidades);
    list.push_back(
        {{"product_id", totals[i].productId}, {"nombre", nombre.text(0)}, {name, value}});
  }
  return list;
}

json topProductLists(Conn& db, std::int64_t companyId, std::optional<std::int64_t> warehouse,
                     const Period& period) {
  auto rows = db.prepare(
      std::string("SELECT t.product_id, SUM(t.ingresos), SUM(t.unidades) FROM products_by_day t") +
      kPeriodRows + " GROUP BY t.product_id");
  bindPeriod(rows, companyId, warehouse, period);
  std::vector<ProductTotal> totals;
  while (rows.step()) totals.push_back({rows.integer(0), rows.real(1), rows.real(2)});
  return {{"por_ingresos", topProducts(db, totals, &ProductTotal::ingresos, "ingresos")},
          {"por_unidades", topProducts(db, totals, &ProductTotal::unidades, "unidades")}};
}

json salesBySeller(Conn& db, std::int64_t companyId, std::optional<std::int64_t> warehouse,
                   const Period& period) {
  auto rows = db.prepare(std::string("SELECT t.user_id, u.name, SUM(t.ingresos) AS ingresos, "
                                     "SUM(t.ventas) FROM sales_by_hour t "
                                     "JOIN users u ON u.id = t.user_id") +
                         kPeriodRows + " GROUP BY t.user_id ORDER BY ingresos DESC, t.user_id");
  bindPeriod(rows, companyId, warehouse, period);
  json list = json::array();
  while (rows.step()) {
    list.push_back({{"user_id", rows.integer(0)},
                    {"nombre", rows.text(1)},
                    {"ingresos", roundMoney(rows.real(2))},
                    {"numero_ventas", rows.integer(3)}});
  }
  return list;
}

// A sum of amounts kept in cents, without the noise SQLite's doubles add to it (1.43 + 1.42 is
// 2.8499999999999996, whose half would round down).
Decimal inCents(double keptSum) {
  return Decimal::of(keptSum).rounded(2);
}

json salesReport(Conn& db, std::int64_t companyId, std::optional<std::int64_t> warehouse,
                 const Period& period) {
  auto rows = db.prepare(std::string("SELECT t.dia, t.hora, SUM(t.ingresos), SUM(t.costo), "
                                     "SUM(t.unidades), SUM(t.ventas) FROM sales_by_hour t") +
                         kPeriodRows + " GROUP BY t.dia, t.hora");
  bindPeriod(rows, companyId, warehouse, period);
  std::map<std::string, std::pair<double, std::int64_t>> points;
  double ingresos = 0, costo = 0, unidades = 0;
  std::int64_t ventas = 0;
  while (rows.step()) {
    // Rows come one per day and hour, so in a week or a month up to 24 of them add up in one day's
    // point. The overall totals grow in the same pass.
    const auto label = period.kind == "daily" ? std::to_string(rows.integer(1)) : rows.text(0);
    auto& point = points[label];
    point.first += rows.real(2);
    point.second += rows.integer(5);
    ingresos += rows.real(2);
    costo += rows.real(3);
    unidades += rows.real(4);
    ventas += rows.integer(5);
  }
  json serie = json::array();
  for (const auto& label : serieLabels(period)) {
    // operator[] makes a zero point for an hour or day without sales. The labels set the order,
    // since the map sorts as text and puts 10 before 2.
    const auto& point = points[label];
    serie.push_back({{"etiqueta", label},
                     {"ingresos", roundMoney(point.first)},
                     {"numero_ventas", point.second}});
  }
  const double anterior = revenue(db, companyId, warehouse, previousOf(period));
  json comparativa = {{"ingresos_anterior", roundMoney(anterior)}};
  // Without earlier revenue there is nothing to divide by, so the field is left out. Otherwise it
  // is a percentage to one decimal: 110 after 96 gives 145.8, rounded to 146, so 14.6.
  if (anterior > 0) {
    comparativa["variacion_ingresos"] = std::round((ingresos - anterior) / anterior * 1000) / 10;
  }
  const double ticket = ventas ? inCents(ingresos).dividedBy(ventas, 2).toDouble() : 0.0;
  return json{{"periodo", period.kind},
              {"desde", isoTime(period.from)},
              {"hasta", isoTime(period.to)},
              {"ingresos", roundMoney(ingresos)},
              {"numero_ventas", ventas},
              {"unidades_vendidas", roundQuantity(unidades)},
              {"ticket_promedio", ticket},
              {"ganancia", cents(inCents(ingresos) - inCents(costo))},
              {"comparativa", std::move(comparativa)},
              {"serie", std::move(serie)},
              {"top_productos", topProductLists(db, companyId, warehouse, period)},
              {"ventas_por_vendedor", salesBySeller(db, companyId, warehouse, period)}};
}

// The warehouse a report covers: any (nullopt) or the one asked; a seller only their own.
std::optional<Answer> reportWarehouse(const Ctx& ctx, std::optional<std::int64_t>& warehouse) {
  // The query value is put in a JSON object so that Validator can check it. An empty warehouse_id
  // counts as not given.
  json query = json::object();
  if (auto asked = ctx.query("warehouse_id"); asked && !asked->empty())
    query["warehouse_id"] = *asked;
  Validator v(query);
  warehouse = v.optionalId("warehouse_id").value;
  if (warehouse && !warehouseExists(ctx.db, ctx.companyId(), *warehouse)) {
    v.add("warehouse_id", "The selected warehouse id is invalid.");
  }
  if (v.failed()) return v.answer();
  if (ctx.me().isAdmin()) return std::nullopt;
  // A seller without a warehouse gets 0 and not an empty value, which the queries would take as
  // every warehouse.
  const auto own = ctx.me().warehouseId.value_or(0);
  if (warehouse && *warehouse != own) return forbidden();
  warehouse = own;
  return std::nullopt;
}

Answer sales(Ctx& ctx) {
  const auto kind = ctx.query("period").value_or("daily");
  // periodOf ends any name it doesn't know as a month, so unknown names must stop here.
  if (kind != "daily" && kind != "weekly" && kind != "monthly") {
    return invalidField("period", "The selected period is invalid.");
  }
  std::tm date = today();
  if (auto asked = ctx.query("date"); asked && !asked->empty()) {
    auto parsed = parseDate(*asked);
    if (!parsed) return invalidField("date", "The date field must be a valid date.");
    date = *parsed;
  }
  std::optional<std::int64_t> warehouse;
  if (auto refusal = reportWarehouse(ctx, warehouse)) return *refusal;
  return ok(salesReport(ctx.db, ctx.companyId(), warehouse, periodOf(kind, date)));
}

Answer inventory(Ctx& ctx) {
  std::optional<std::int64_t> warehouse;
  if (auto refusal = reportWarehouse(ctx, warehouse)) return *refusal;
  // A stock without a minimum is never low, nor is one exactly at it: 5 against a minimum of 5 is
  // left out.
  auto low = ctx.db.prepare(
      "SELECT s.warehouse_id, s.product_id, s.cantidad, s.minimo, p.nombre, s.reposicion "
      // CROSS JOIN keeps the stock as the outer loop, so the rows come from the index of stock
      // below minimum instead of from every product of the company.
      "FROM stocks s CROSS JOIN products p ON p.id = s.product_id "
      "WHERE p.company_id = ? AND s.minimo IS NOT NULL AND s.cantidad < s.minimo "
      "AND (? IS NULL OR s.warehouse_id = ?) "
      "ORDER BY p.nombre, s.warehouse_id");
  low.bindAll(ctx.companyId(), warehouse, warehouse);
  json stockBajo = json::array();
  while (low.step()) {
    stockBajo.push_back({{"warehouse_id", low.integer(0)},
                         {"product_id", low.integer(1)},
                         {"cantidad", low.real(2)},
                         {"minimo", low.real(3)},
                         {"nombre", low.text(4)},
                         {"reposicion", low.optReal(5) ? json(*low.optReal(5)) : json(nullptr)}});
  }
  // Summed here rather than in SQL, whose doubles put 1.5 × 0.95 below 1.425 and lose the cent.
  auto stock = ctx.db.prepare(
      "SELECT s.cantidad, p.precio_venta FROM stocks s "
      "JOIN products p ON p.id = s.product_id WHERE p.company_id = ? AND s.cantidad > 0 AND "
      "(? IS NULL OR s.warehouse_id = ?)");
  // Rows at zero or below are skipped, so a negative stock doesn't lower the total value.
  stock.bindAll(ctx.companyId(), warehouse, warehouse);
  Decimal value;
  while (stock.step()) value = value + Decimal::of(stock.real(0)) * Decimal::of(stock.real(1));
  return ok({{"stock_bajo", std::move(stockBajo)}, {"total_a_venta", cents(value)}});
}

}  // namespace

// Sellers can call both routes; it is reportWarehouse, called by each handler, that narrows them
// to their own warehouse.
void addMetricsRoutes(Router& router) {
  router.add("GET", "/metrics/sales", Access::Member, sales);
  router.add("GET", "/metrics/inventory", Access::Member, inventory);
}

}  // namespace tarvik::server
