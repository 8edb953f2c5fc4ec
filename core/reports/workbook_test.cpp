#include "core/reports/workbook.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/ipc/command_table.h"
#include "core/outbox/uuid.h"
#include "core/reports/commands.h"

namespace tarvik {
namespace {

using Json = nlohmann::json;

// A month as the server reports it: numeric texts where the server may send them, one seller.
Json mayReport() {
  Json serie = Json::array();
  for (int day = 1; day <= 31; ++day) {
    // Ten characters and the final NUL.
    char date[11];
    std::snprintf(date, sizeof date, "2024-05-%02d", day);
    serie.push_back({{"etiqueta", date}, {"ingresos", day * 10.5}, {"numero_ventas", day}});
  }
  // `hasta` is exclusive, so this is exactly May. Product 1 has no entry in por_unidades on
  // purpose, and the fractional units, 1033.6 and 70.6, make the rounding visible.
  return {{"desde", "2024-05-01T00:00:00"},
          {"hasta", "2024-06-01T00:00:00"},
          {"ingresos", "12345.5"},
          {"numero_ventas", 496},
          {"unidades_vendidas", 1033.6},
          {"ticket_promedio", 24.89},
          {"ganancia", 4000},
          {"comparativa", {{"variacion_ingresos", 12.34}, {"ingresos_anterior", 10990}}},
          {"serie", serie},
          {"top_productos",
           {{"por_ingresos",
             {{{"product_id", 1}, {"nombre", "Arroz"}, {"ingresos", 900}},
              {{"product_id", 2}, {"nombre", "Frijol"}, {"ingresos", "450.25"}}}},
            {"por_unidades", {{{"product_id", 2}, {"unidades", 70.6}}}}}},
          {"ventas_por_vendedor",
           {{{"user_id", 3}, {"nombre", "Luis"}, {"ingresos", 12345.5}, {"numero_ventas", 496}}}}};
}

// What an independent reader (openpyxl) finds in the file.
Json readBack(const std::filesystem::path& file) {
  // The script is looked up next to this source file, so the source tree must be present when the
  // test runs.
  const auto reader = std::filesystem::path(__FILE__).parent_path() / "read_workbook.py";
  // Debian's interpreter, where scripts/bootstrap installs openpyxl.
  const std::string command = "/usr/bin/python3 '" + reader.string() + "' '" + file.string() + "'";
  // pclose runs when the pointer goes out of scope. If popen fails, the pipe is null, the loop is
  // skipped and `out` stays empty.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 4096> chunk;
  while (pipe && std::fgets(chunk.data(), chunk.size(), pipe.get())) out += chunk.data();
  // Empty or broken output gives a discarded value instead of an exception; callers notice because
  // it is not an object.
  return Json::parse(out, nullptr, false);
}

// googletest builds a new fixture for each test, so every test gets its own file name. TearDown
// also runs after a failed assertion, and removing a file that was never written is no error.
class WorkbookTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(file_); }
  Json write(const Json& report) {
    writeSalesWorkbook(report, file_);
    Json read = readBack(file_);
    // ASSERT_TRUE cannot be used in a function that returns a value, so each test asserts again
    // before it indexes the result.
    EXPECT_TRUE(read.is_object()) << "the reader could not open the workbook";
    return read;
  }
  std::filesystem::path file_ =
      std::filesystem::temp_directory_path() / ("tarvik-test-" + newUuid() + ".xlsx");
};

TEST_F(WorkbookTest, AMonthReadsBackWithItsSheetsValuesFormatsMergesAndBars) {
  const Json book = write(mayReport());
  ASSERT_TRUE(book.is_object());
  EXPECT_EQ(book["creator"], "Tarvik");
  std::vector<std::string> names;
  for (const auto& sheet : book["sheets"]) {
    names.push_back(sheet["name"]);
    EXPECT_FALSE(sheet["gridLines"].get<bool>()) << sheet["name"];
  }
  // The order matters as well: the checks below pick the sheets by position.
  EXPECT_EQ(names, (std::vector<std::string>{"Resumen", "Serie", "Top productos", "Por vendedor"}));

  const Json& summary = book["sheets"][0];
  // The title and the period each span the two columns of the summary.
  EXPECT_EQ(summary["merged"], Json({"A1:B1", "A2:B2"}));
  EXPECT_EQ(summary["widths"]["A"], 34.71);  // 34 characters, as Excel stores them
  EXPECT_EQ(summary["heights"]["1"], 26);
  const Json& cells = summary["cells"];
  EXPECT_EQ(cells["A1"]["value"], "Informe de ventas");
  EXPECT_EQ(cells["A1"]["size"], 16);
  EXPECT_EQ(cells["A1"]["color"], "FF2563EB");
  EXPECT_EQ(cells["A2"]["value"], "Del 2024-05-01 al 2024-05-31 (incluido)");
  struct Row {
    const char* label;
    Json value;
    const char* format;
  } rows[] = {
      {"Ingresos", 12345.5, "#,##0.00 \"cup\""},
      {"Ventas", 496, "General"},
      {"Unidades vendidas", 1034, "General"},
      {"Ticket promedio", 24.89, "#,##0.00 \"cup\""},
      {"Ganancia", 4000, "#,##0.00 \"cup\""},
      {"Variación vs. periodo anterior", 0.1234, "+0.0%;-0.0%"},
  };
  // Figures start at sheet row 4, after the title, the period and a blank row.
  int line = 4;
  for (const auto& row : rows) {
    const std::string n = std::to_string(line++);
    EXPECT_EQ(cells["A" + n]["value"], row.label);
    // The reader reports colours with the alpha first, so the label fill 0xEFF6FF comes back with
    // FF before it.
    EXPECT_EQ(cells["A" + n]["fill"], "FFEFF6FF");
    EXPECT_TRUE(cells["A" + n]["bold"].get<bool>());
    // EXPECT_DOUBLE_EQ allows for the rounding of 12.34 / 100.
    EXPECT_DOUBLE_EQ(cells["B" + n]["value"].get<double>(), row.value.get<double>()) << row.label;
    EXPECT_EQ(cells["B" + n]["format"], row.format) << row.label;
    EXPECT_EQ(cells["B" + n]["border"], "thin");
  }

  const Json& serie = book["sheets"][1];
  EXPECT_EQ(serie["cells"]["A1"]["value"], "Tramo");
  EXPECT_EQ(serie["cells"]["A1"]["fill"], "FF2563EB");
  EXPECT_EQ(serie["cells"]["A1"]["color"], "FFFFFFFF");
  EXPECT_EQ(serie["heights"]["1"], 20);
  EXPECT_EQ(serie["cells"]["A2"]["value"], "1 may");
  EXPECT_EQ(serie["cells"]["A2"]["fill"], "FFF8FAFC") << "row 2 is even";
  EXPECT_TRUE(serie["cells"]["A3"]["fill"].is_null());
  // Day 31 sits on row 32 because of the header, and 31 * 10.5 = 325.5.
  EXPECT_EQ(serie["cells"]["B32"]["value"], 325.5);
  EXPECT_EQ(serie["cells"]["B32"]["format"], "#,##0.00 \"cup\"");
  // The range stops at the last point and leaves the header out. The bounds are the column's own
  // minimum and maximum.
  EXPECT_EQ(serie["dataBars"], Json({{{"range", "B2:B32"},
                                      {"minLength", "0"},
                                      {"maxLength", "100"},
                                      {"gradient", "0"},
                                      {"color", "FF2563EB"},
                                      {"bounds", {"min", "max"}}}}));

  const Json& top = book["sheets"][2];
  EXPECT_EQ(top["cells"]["B3"]["value"], 450.25) << "numeric texts become numbers";
  // Product 2 sold 70.6 units, which are rounded to 71.
  EXPECT_EQ(top["cells"]["C3"]["value"], 71);
  EXPECT_EQ(top["cells"]["C2"]["value"], 0) << "no units entry";
  // One bar for income and one for units.
  EXPECT_EQ(top["dataBars"].size(), 2u);

  const Json& sellers = book["sheets"][3];
  EXPECT_EQ(sellers["cells"]["A2"]["value"], "Luis") << "one seller still gets the sheet";
  EXPECT_EQ(sellers["cells"]["C2"]["value"], 496);
}

TEST_F(WorkbookTest, OptionalFiguresAndSheetsComeOnlyWithTheirData) {
  Json report = mayReport();
  report.erase("ganancia");
  // The comparison is still there, but without its variation, so its presence alone must not add
  // the row.
  report["comparativa"] = {{"ingresos_anterior", 0}};
  report.erase("top_productos");
  report["ventas_por_vendedor"] = Json::array();
  const Json book = write(report);
  ASSERT_TRUE(book.is_object());
  // Only the summary and the series remain.
  ASSERT_EQ(book["sheets"].size(), 2u);
  const Json& cells = book["sheets"][0]["cells"];
  // With four figures from row 4 on, row 7 is the last.
  EXPECT_EQ(cells["A7"]["value"], "Ticket promedio");
  EXPECT_FALSE(cells.contains("A8")) << "no profit and no variation rows";
}

// Entries of por_unidades that are not records (a number, a text) count for no product, as any
// unreadable figure of the report does, instead of failing the whole workbook.
TEST_F(WorkbookTest, UnitsSoldSkipEntriesThatAreNotRecords) {
  Json report = mayReport();
  // This replaces the whole list, so product 2 loses its units and must show 0, while the record
  // after the two stray entries still counts for product 1.
  report["top_productos"]["por_unidades"] = {7, "Frijol", {{"product_id", 1}, {"unidades", 12}}};
  const Json book = write(report);
  ASSERT_TRUE(book.is_object());
  const Json& top = book["sheets"][2]["cells"];
  EXPECT_EQ(top["A2"]["value"], "Arroz");
  EXPECT_EQ(top["C2"]["value"], 12);
  EXPECT_EQ(top["C3"]["value"], 0);
}

// `count` entries that are not records: a list as long as a sheet without the memory of points.
Json entries(std::size_t count) {
  Json list = Json::array();
  // Resizing the underlying array fills it with nulls in one step. The writers read a null entry
  // as empty text and zeros, so each one still produces a row.
  list.get_ref<Json::array_t&>().resize(count);
  return list;
}

// Whether the workbook's sheet `index` (from 1) has a cell in row `row`, read from its XML.
bool sheetHasRow(const std::filesystem::path& file, int index, std::size_t row) {
  // Looks for the row's opening tag as plain bytes, which avoids loading a million rows through
  // the workbook reader.
  const std::string command =
      "/usr/bin/python3 -c \"import sys, zipfile; "
      "xml = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet%s.xml' % sys.argv[2]); "
      "print(('<row r=\\\"%s\\\"' % sys.argv[3]).encode() in xml)\" '" +
      file.string() + "' " + std::to_string(index) + " " + std::to_string(row);
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  // Zero-filled and longer than either answer, "True" or "False" with its newline. A failed popen
  // or no output counts as no row.
  std::array<char, 16> answer{};
  return pipe && std::fgets(answer.data(), answer.size(), pipe.get()) &&
         std::string(answer.data()) == "True\n";
}

// A sheet holds 1,048,576 rows, its header among them; libxlsxwriter drops the cells past the
// last without a word, so a list that would pass it is refused before the file is created.
TEST_F(WorkbookTest, AListLongerThanASheetIsRefusedBeforeAnythingIsWritten) {
  constexpr std::size_t kRowsBelowHeader = 1'048'575;
  const struct {
    const char* sheet;
    Json::json_pointer list;
  } cases[] = {
      {"Serie", Json::json_pointer("/serie")},
      {"Top productos", Json::json_pointer("/top_productos/por_ingresos")},
      {"Por vendedor", Json::json_pointer("/ventas_por_vendedor")},
  };
  for (const auto& c : cases) {
    Json report = mayReport();
    // One entry too many in a single list; the other lists keep their normal size, so the message
    // has to name the right sheet.
    report[c.list] = entries(kRowsBelowHeader + 1);
    try {
      writeSalesWorkbook(report, file_);
      ADD_FAILURE() << c.sheet << ": written";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(std::string("«") + c.sheet + "»"), std::string::npos) << message;
      EXPECT_NE(message.find("1.048.576"), std::string::npos) << message;
    }
    // Shows that the refusal comes before the Workbook is created, whose destructor would close it
    // and so write a file.
    EXPECT_FALSE(std::filesystem::exists(file_)) << c.sheet;
  }

  Json full = mayReport();
  // The longest list that fits: 1,048,575 entries below the header end on row 1,048,576. The
  // series is the second sheet, hence index 2.
  full["serie"] = entries(kRowsBelowHeader);
  writeSalesWorkbook(full, file_);
  EXPECT_TRUE(sheetHasRow(file_, 2, kRowsBelowHeader + 1)) << "the last row of the sheet";
}

TEST(WorkbookDates, PeriodsAndLabelsFollowTheCalendar) {
  struct Case {
    const char* in;
    // The cases step back over a 31-day month, a leap February, a year's end and an ordinary
    // February.
    const char* dayBefore;
  } days[] = {{"2024-06-01", "2024-05-31"},
              {"2024-03-01", "2024-02-29"},
              {"2025-01-01", "2024-12-31"},
              {"2023-03-01", "2023-02-28"}};
  for (const auto& c : days) EXPECT_EQ(dayBefore(c.in), c.dayBefore) << c.in;
  EXPECT_EQ(seriesFullLabel("2024-05-07"), "7 may");
  EXPECT_EQ(seriesFullLabel("9"), "09:00");
  EXPECT_EQ(seriesFullLabel("23"), "23:00");
  EXPECT_EQ(seriesFullLabel("Semana 3"), "Semana 3");
  EXPECT_EQ(salesWorkbookName(mayReport()), "ventas-2024-05.xlsx");
  // An empty report has no period, so it is rejected before the path is used.
  EXPECT_THROW(writeSalesWorkbook(Json::object(), "/tmp/none.xlsx"), std::runtime_error);
}

// Saving where the user chooses: the dialog's answer decides, and a failed write leaves nothing
// half-written behind.
TEST(SaveSalesWorkbook, SavesWhereTheUserChoseOrNothing) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("tarvik-save-" + newUuid());
  fs::create_directories(folder);
  // The fake dialog returns this by reference capture, so each step below sets the user's answer
  // before it saves.
  std::optional<fs::path> answer;
  std::vector<std::string> asked;
  CommandTable table;
  registerReportCommands(table, [&](const std::string& name) {
    // Records each suggested name, which shows both what was offered and whether the dialog was
    // opened at all.
    asked.push_back(name);
    return answer;
  });
  const auto save = [&](const Json& report) {
    return table.dispatch("reports.saveSalesWorkbook", {{"report", report}});
  };

  answer = folder / "mayo.xlsx";
  const Outcome saved = save(mayReport());
  ASSERT_TRUE(saved.ok) << saved.value;
  EXPECT_EQ(saved.value, (Json{{"saved", true},
                               {"path", (folder / "mayo.xlsx").string()},
                               {"fileName", "mayo.xlsx"}}));
  EXPECT_EQ(asked, std::vector<std::string>{"ventas-2024-05.xlsx"});
  EXPECT_EQ(readBack(folder / "mayo.xlsx")["sheets"][0]["name"], "Resumen");

  answer = std::nullopt;
  // Cancelling is a normal result, not a failure.
  EXPECT_EQ(save(mayReport()).value, (Json{{"saved", false}}));

  // The folder is missing, so the partial file beside the chosen name cannot be opened and the
  // command reports the failure.
  answer = folder / "no-such-folder" / "mayo.xlsx";
  const Outcome refused = save(mayReport());
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value["message"],
            "No se pudo guardar el archivo en «" + answer->string() +
                "». Comprueba que la carpeta existe y que puedes escribir en ella.");

  // Forgets the earlier questions so that the next check sees only those of the empty report.
  asked.clear();
  EXPECT_FALSE(save(Json::object()).ok);
  EXPECT_TRUE(asked.empty()) << "a report that cannot become a workbook asks nothing";
  // The iterator also lists names that begin with a dot, as the partial files do, so a leftover
  // would raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
      << "only mayo.xlsx: no partial file left behind";
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tarvik
