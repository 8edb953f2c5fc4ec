/*
 * Turns a sales report in JSON into an .xlsx file through libxlsxwriter. writeSalesWorkbook checks
 * the period and the list lengths first, then opens a Workbook, which owns the library handle and
 * the shared cell formats, and passes it to one writer function per sheet. Sheets must be filled
 * from the top row down, because finished rows leave memory. Missing or mistyped fields become
 * empty text, 0 or an empty list through the small readers below, so that the writers need no
 * checks of their own. Nothing is final until close() succeeds.
 */
#include "core/reports/workbook.h"

#include <xlsxwriter.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/platform/numbers.h"

namespace tarvik {
namespace {

using Json = nlohmann::json;

constexpr lxw_color_t kBlue = 0x2563EB;
constexpr lxw_color_t kInk = 0x0F172A;
constexpr lxw_color_t kMuted = 0x64748B;
constexpr lxw_color_t kBorder = 0xE2E8F0;
constexpr lxw_color_t kStripe = 0xF8FAFC;
constexpr lxw_color_t kLabelFill = 0xEFF6FF;
// The quoted part is literal text in the number format. Workbook::value() recognises this format
// by its content.
constexpr const char* kMoney = "#,##0.00 \"cup\"";

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian; no time zone involved).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down to their
  // 400-year era.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March. Adding -3 to an unsigned wraps around, yet gives the right month index:
  // March is 0, February is 11. (153 * index + 2) / 5 is the days before that month: 0, 31, 61, 92
  // and so on.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01.
  // For 2024-03-01: era 5, year of era 24, day of year 0, day of era 8766, so 730485 + 8766 -
  // 719468 = 19783.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of daysFromCivil, again with years that begin in March. Day 19782 becomes 739250:
// era 5, day of era 8765, year of era 23, day of year 365, month index 11, which gives 29
// February.
std::array<long long, 3> civilFromDays(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far, so that dividing by 365 does not run into the next year
  // on the last day of a leap one.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February go back to the civil year they open, so March-based 2023 becomes 2024 for
  // 2024-02-29.
  return {y + (m <= 2), m, d};
}

// Checks the shape only: ten characters, digits and two dashes. 2024-13-45 passes, so whoever uses
// the month as an index has to check its range.
bool isDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

std::string text(const Json& record, const char* key) {
  // On a value that is not an object, find returns end(), so a null or a number in place of a
  // record reads as empty text here and as 0 in amount().
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An amount of the report: a number or a numeric text; absent or unreadable counts as 0.
double amount(const Json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end()) return 0;
  const double value = toNumber(*it);
  return std::isfinite(value) ? value : 0;
}

// The result refers either into `record`, which must outlive it, or to a static empty array. Being
// a reference, it spares copying long lists.
const Json& listOf(const Json& record, const char* key) {
  static const Json empty = Json::array();
  const auto it = record.find(key);
  return it != record.end() && it->is_array() ? *it : empty;
}

// A record's value under `key`; null when it has none or is not a record.
const Json& field(const Json& record, const char* key) {
  static const Json none;
  const auto it = record.find(key);
  return it != record.end() ? *it : none;
}

// A sheet holds 1,048,576 rows and libxlsxwriter drops the cells past them without a word, so a
// list longer than a sheet below its header is refused before anything is written.
constexpr std::size_t kSheetRows = 1'048'576;

// Holds references into the report and copies nothing. A missing top_productos passes as null
// through field() and ends as an empty list. por_unidades is not checked because it only feeds a
// lookup and adds no rows.
void refuseListsPastASheet(const Json& report) {
  const struct {
    const char* sheet;
    const Json& rows;
  } lists[] = {
      {"Serie", listOf(report, "serie")},
      {"Top productos", listOf(field(report, "top_productos"), "por_ingresos")},
      {"Por vendedor", listOf(report, "ventas_por_vendedor")},
  };
  for (const auto& list : lists) {
    // The extra 1 is the header: 1,048,575 entries fit exactly and 1,048,576 are refused.
    if (list.rows.size() + 1 > kSheetRows) {
      throw std::runtime_error(std::string("El informe no cabe en un libro de cálculo: la hoja «") +
                               list.sheet + "» pasaría de 1.048.576 filas, el máximo de una hoja.");
    }
  }
}

// Owns the libxlsxwriter workbook and the formats made in it. Sheets and formats belong to the
// library's workbook, so pointers to them are dead once it is closed.
class Workbook {
 public:
  explicit Workbook(const std::filesystem::path& file) {
    lxw_workbook_options options = {};
    // Rows go to a temporary file as soon as the next one starts, so a sheet costs one row of
    // memory however long the report; every sheet is written top to bottom for it.
    options.constant_memory = LXW_TRUE;
    book_ = workbook_new_opt(file.c_str(), &options);
    if (!book_) throw std::runtime_error("No se pudo crear el libro de cálculo.");
    lxw_doc_properties properties = {};
    properties.author = const_cast<char*>("Tarvik");
    workbook_set_properties(book_, &properties);
    makeFormats();
  }
  ~Workbook() {
    // Reached with an open book only when a writer threw before close(). It releases the library's
    // memory and drops the result, since a destructor must not throw.
    if (book_) workbook_close(book_);
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  void close() {
    // book_ is cleared before the result is looked at, so the destructor does not close the same
    // workbook twice when this throws.
    const lxw_error error = workbook_close(std::exchange(book_, nullptr));
    if (error != LXW_NO_ERROR) {
      throw std::runtime_error(std::string("No se pudo guardar el libro de cálculo: ") +
                               lxw_strerror(error));
    }
  }

  lxw_worksheet* sheet(const char* name, std::initializer_list<double> widths) {
    lxw_worksheet* s = workbook_add_worksheet(book_, name);
    worksheet_gridlines(s, LXW_HIDE_ALL_GRIDLINES);
    lxw_col_t col = 0;
    // Widths are in characters and apply to the columns from A on, one each.
    for (double width : widths) worksheet_set_column(s, col, col, width, nullptr), ++col;
    return s;
  }

  // Takes row 0, so it has to be called before any body row, and body rows start at 1.
  void header(lxw_worksheet* s, std::initializer_list<const char*> titles) {
    worksheet_set_row(s, 0, 20, nullptr);
    lxw_col_t col = 0;
    for (const char* title : titles) worksheet_write_string(s, 0, col++, title, header_);
  }

  // Body cells: row is 0-based, so the sheet's row number is row + 1; even ones are striped.
  void bodyText(lxw_worksheet* s, lxw_row_t row, lxw_col_t col, const std::string& value) {
    worksheet_write_string(s, row, col, value.c_str(), body_[stripe(row)][0]);
  }
  void bodyNumber(lxw_worksheet* s, lxw_row_t row, lxw_col_t col, double value, bool money) {
    worksheet_write_number(s, row, col, value, body_[stripe(row)][money ? 1 : 0]);
  }

  // `lastRow` is 0-based and inclusive. Writers pass their next free row minus 1, which is 0 for
  // an empty list; then there is no body to mark.
  void dataBar(lxw_worksheet* s, lxw_col_t col, lxw_row_t lastRow) {
    if (lastRow < 1) return;
    lxw_conditional_format bar = {};
    bar.type = LXW_CONDITIONAL_DATA_BAR;
    bar.bar_color = kBlue;
    bar.bar_solid = LXW_TRUE;
    // The solid fill belongs to the data bar extension of Excel 2010.
    bar.data_bar_2010 = LXW_TRUE;
    bar.min_rule_type = LXW_CONDITIONAL_RULE_TYPE_MINIMUM;
    bar.max_rule_type = LXW_CONDITIONAL_RULE_TYPE_MAXIMUM;
    worksheet_conditional_format_range(s, 1, col, lastRow, col, &bar);
  }

  lxw_format* title() const { return title_; }
  lxw_format* subtitle() const { return subtitle_; }
  lxw_format* label() const { return label_; }
  // No format means a plain number, and whatever is not kMoney gets the percentage format. A third
  // number format therefore needs its own branch here.
  lxw_format* value(const char* numberFormat) {
    if (!numberFormat) return valuePlain_;
    return std::string(numberFormat) == kMoney ? valueMoney_ : valuePercent_;
  }

 private:
  // Row 1 is sheet row 2, which is even and striped; row 2 is sheet row 3 and is not.
  static int stripe(lxw_row_t row) { return (row + 1) % 2 == 0 ? 1 : 0; }

  // Each call adds a new format to the workbook, so it is used only while the shared formats are
  // set up, not per cell.
  lxw_format* bordered() {
    lxw_format* f = workbook_add_format(book_);
    format_set_border(f, LXW_BORDER_THIN);
    format_set_border_color(f, kBorder);
    format_set_font_size(f, 11);
    return f;
  }

  void makeFormats() {
    header_ = bordered();
    format_set_pattern(header_, LXW_PATTERN_SOLID);
    format_set_bg_color(header_, kBlue);
    format_set_bold(header_);
    format_set_font_color(header_, LXW_COLOR_WHITE);
    format_set_align(header_, LXW_ALIGN_VERTICAL_CENTER);
    for (int striped = 0; striped < 2; ++striped) {
      for (int money = 0; money < 2; ++money) {
        lxw_format* f = bordered();
        format_set_font_color(f, kInk);
        if (striped) {
          format_set_pattern(f, LXW_PATTERN_SOLID);
          format_set_bg_color(f, kStripe);
        }
        if (money) format_set_num_format(f, kMoney);
        // Indexed first by stripe, then by money, the order bodyText and bodyNumber use.
        body_[striped][money] = f;
      }
    }
    title_ = workbook_add_format(book_);
    format_set_bold(title_);
    format_set_font_size(title_, 16);
    format_set_font_color(title_, kBlue);
    subtitle_ = workbook_add_format(book_);
    format_set_font_size(subtitle_, 11);
    format_set_font_color(subtitle_, kMuted);
    label_ = bordered();
    format_set_bold(label_);
    format_set_font_color(label_, kInk);
    format_set_pattern(label_, LXW_PATTERN_SOLID);
    format_set_bg_color(label_, kLabelFill);
    valuePlain_ = bordered();
    format_set_align(valuePlain_, LXW_ALIGN_RIGHT);
    valueMoney_ = bordered();
    format_set_align(valueMoney_, LXW_ALIGN_RIGHT);
    format_set_num_format(valueMoney_, kMoney);
    valuePercent_ = bordered();
    format_set_align(valuePercent_, LXW_ALIGN_RIGHT);
    // Excel multiplies by 100 for display, so 0.1234 shows as +12.3%.
    format_set_num_format(valuePercent_, "+0.0%;-0.0%");
  }

  lxw_workbook* book_ = nullptr;
  lxw_format* header_ = nullptr;
  lxw_format* body_[2][2] = {};
  lxw_format* title_ = nullptr;
  lxw_format* subtitle_ = nullptr;
  lxw_format* label_ = nullptr;
  lxw_format* valuePlain_ = nullptr;
  lxw_format* valueMoney_ = nullptr;
  lxw_format* valuePercent_ = nullptr;
};

struct Figure {
  const char* label;
  double value;
  const char* numberFormat;  // none: as it is
};

// The order here is the order of the rows in the sheet. The first four figures always appear, with
// 0 for missing data; profit and variation are added only when the report has them.
std::vector<Figure> summaryFigures(const Json& report) {
  std::vector<Figure> figures = {
      {"Ingresos", amount(report, "ingresos"), kMoney},
      {"Ventas", amount(report, "numero_ventas"), nullptr},
      {"Unidades vendidas", std::round(amount(report, "unidades_vendidas")), nullptr},
      {"Ticket promedio", amount(report, "ticket_promedio"), kMoney},
  };
  // contains() has to come first: operator[] on a const object must not be given a missing key.
  if (report.contains("ganancia") && !report["ganancia"].is_null()) {
    figures.push_back({"Ganancia", amount(report, "ganancia"), kMoney});
  }
  const auto comparison = report.find("comparativa");
  if (comparison != report.end() && comparison->is_object() &&
      comparison->contains("variacion_ingresos") &&
      !(*comparison)["variacion_ingresos"].is_null()) {
    // The report gives a percentage and the cell needs a fraction: 12.34 becomes 0.1234.
    figures.push_back({"Variación vs. periodo anterior",
                       amount(*comparison, "variacion_ingresos") / 100, "+0.0%;-0.0%"});
  }
  return figures;
}

void writeSummary(Workbook& book, const Json& report) {
  lxw_worksheet* s = book.sheet("Resumen", {34, 20});
  worksheet_set_row(s, 0, 26, nullptr);
  worksheet_merge_range(s, 0, 0, 0, 1, "Informe de ventas", book.title());
  // Cuts a timestamp down to its date. writeSalesWorkbook has already made sure that both ends of
  // the period begin with one.
  const std::string from = text(report, "desde").substr(0, 10);
  const std::string period =
      "Del " + from + " al " + dayBefore(text(report, "hasta").substr(0, 10)) + " (incluido)";
  worksheet_merge_range(s, 1, 0, 1, 1, period.c_str(), book.subtitle());
  // Rows 0 and 1 hold the title and the period, row 2 stays blank, and the figures start at sheet
  // row 4.
  lxw_row_t row = 3;
  for (const auto& figure : summaryFigures(report)) {
    worksheet_write_string(s, row, 0, figure.label, book.label());
    worksheet_write_number(s, row, 1, figure.value, book.value(figure.numberFormat));
    ++row;
  }
}

void writeSeries(Workbook& book, const Json& report) {
  lxw_worksheet* s = book.sheet("Serie", {16, 18, 10});
  book.header(s, {"Tramo", "Ingresos", "Ventas"});
  lxw_row_t row = 1;
  for (const auto& point : listOf(report, "serie")) {
    book.bodyText(s, row, 0, seriesFullLabel(text(point, "etiqueta")));
    book.bodyNumber(s, row, 1, amount(point, "ingresos"), true);
    book.bodyNumber(s, row, 2, amount(point, "numero_ventas"), false);
    ++row;
  }
  // `row` is now the next free one. With 31 points it is 32, so the bars cover rows 1 to 31, which
  // is B2:B32.
  book.dataBar(s, 1, row - 1);
}

// The units sold of each product of `por_unidades`, by its id; the first entry of an id counts.
std::map<Json, double> unitsByProduct(const Json& byUnits) {
  std::map<Json, double> units;
  for (const auto& entry : byUnits) {
    // Without this, such an entry would be filed under the null id with 0 units.
    if (!entry.is_object()) continue;
    units.emplace(field(entry, "product_id"), std::round(amount(entry, "unidades")));
  }
  return units;
}

// Rows and their order come from por_ingresos; por_unidades only supplies the units. A product
// listed only there gets no row, and one missing there shows 0.
void writeTopProducts(Workbook& book, const Json& top) {
  lxw_worksheet* s = book.sheet("Top productos", {32, 18, 12});
  book.header(s, {"Producto", "Ingresos", "Unidades"});
  const auto units = unitsByProduct(listOf(top, "por_unidades"));
  lxw_row_t row = 1;
  for (const auto& entry : listOf(top, "por_ingresos")) {
    const auto sold = units.find(field(entry, "product_id"));
    book.bodyText(s, row, 0, text(entry, "nombre"));
    book.bodyNumber(s, row, 1, amount(entry, "ingresos"), true);
    book.bodyNumber(s, row, 2, sold == units.end() ? 0 : sold->second, false);
    ++row;
  }
  book.dataBar(s, 1, row - 1);
  book.dataBar(s, 2, row - 1);
}

void writeSellers(Workbook& book, const Json& sellers) {
  lxw_worksheet* s = book.sheet("Por vendedor", {28, 18, 10});
  book.header(s, {"Vendedor", "Ingresos", "Ventas"});
  lxw_row_t row = 1;
  for (const auto& seller : sellers) {
    book.bodyText(s, row, 0, text(seller, "nombre"));
    book.bodyNumber(s, row, 1, amount(seller, "ingresos"), true);
    book.bodyNumber(s, row, 2, amount(seller, "numero_ventas"), false);
    ++row;
  }
  book.dataBar(s, 1, row - 1);
}

}  // namespace

std::string dayBefore(const std::string& date) {
  // Text that is not a date goes back unchanged instead of failing.
  if (!isDate(date)) return date;
  const auto [y, m, d] =
      civilFromDays(daysFromCivil(std::stoll(date.substr(0, 4)),
                                  static_cast<unsigned>(std::stoi(date.substr(5, 2))),
                                  static_cast<unsigned>(std::stoi(date.substr(8, 2)))) -
                    1);
  // Room for the longest case: three numbers of 20 characters, two dashes and the final NUL.
  char out[64];
  std::snprintf(out, sizeof out, "%04lld-%02lld-%02lld", y, m, d);
  return out;
}

std::string seriesFullLabel(const std::string& label) {
  static const std::array<const char*, 12> months = {"ene", "feb", "mar", "abr", "may", "jun",
                                                     "jul", "ago", "sep", "oct", "nov", "dic"};
  if (isDate(label)) {
    const int month = std::stoi(label.substr(5, 2));
    if (month < 1 || month > 12) return label;
    // Going through stoi drops the leading zero: "07" becomes 7.
    return std::to_string(std::stoi(label.substr(8, 2))) + " " + months[month - 1];
  }
  // One or two digits count as an hour, with no check of the range.
  const bool hour = !label.empty() && label.size() <= 2 &&
                    label.find_first_not_of("0123456789") == std::string::npos;
  if (hour) return (label.size() == 1 ? "0" : "") + label + ":00";
  return label;
}

std::string salesWorkbookName(const Json& report) {
  // The first seven characters of 2024-05-01T00:00:00 give 2024-05. With no `desde` the middle is
  // just empty; this does not throw.
  return "ventas-" + text(report, "desde").substr(0, 7) + ".xlsx";
}

void writeSalesWorkbook(const Json& report, const std::filesystem::path& file) {
  // These checks must stay ahead of the Workbook: once it exists, even its destructor closes it,
  // which writes a file.
  if (!report.is_object() || !isDate(text(report, "desde").substr(0, 10)) ||
      !isDate(text(report, "hasta").substr(0, 10))) {
    throw std::runtime_error("El informe no trae su periodo; vuelve a cargar las métricas.");
  }
  refuseListsPastASheet(report);
  Workbook book(file);
  writeSummary(book, report);
  writeSeries(book, report);
  // The summary and series sheets are always written, while this one needs a top_productos object
  // and the next at least one seller.
  if (const auto top = report.find("top_productos"); top != report.end() && top->is_object()) {
    writeTopProducts(book, *top);
  }
  if (const Json& sellers = listOf(report, "ventas_por_vendedor"); !sellers.empty()) {
    writeSellers(book, sellers);
  }
  // Closing explicitly is what lets a failed write reach the caller as an exception.
  book.close();
}

}  // namespace tarvik
