#include "core/reports/commands.h"

#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/ipc/command_table.h"
#include "core/outbox/uuid.h"
#include "core/reports/workbook.h"

namespace tarvik {
namespace {

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in && !in.eof()) throw std::runtime_error("No se pudo leer el libro de cálculo.");
  return bytes.str();
}

// The workbook's bytes; the file it is written to lives only as long as this call.
std::string buildSalesWorkbook(const Json& report) {
  const auto file = std::filesystem::temp_directory_path() / ("tarvik-" + newUuid() + ".xlsx");
  struct RemoveAfter {
    std::filesystem::path path;
    ~RemoveAfter() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  } remove{file};
  writeSalesWorkbook(report, file);
  return readAll(file);
}

// Written beside the chosen name and renamed over it, so that a failure half-way never leaves a
// broken workbook where the user expects theirs (or in place of the one they chose to replace).
void saveBytes(const std::string& bytes, const std::filesystem::path& file) {
  const auto partial = file.parent_path() / ("." + file.filename().string() + "." + newUuid());
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  std::error_code error;
  if (out) {
    std::filesystem::rename(partial, file, error);
    if (!error) return;
  }
  std::filesystem::remove(partial, error);
  throw CommandFailure("No se pudo guardar el archivo en «" + file.string() +
                       "». Comprueba que la carpeta existe y que puedes escribir en ella.");
}

}  // namespace

void registerReportCommands(CommandTable& table, AskWhereToSave askWhereToSave) {
  table.add("reports.salesWorkbook", {{"report", ArgType::Object}}, [](const Json& a) {
    const Json& report = a["report"];
    return Json{{"fileName", salesWorkbookName(report)},
                {"mediaType", kWorkbookMediaType},
                {"base64", base64(buildSalesWorkbook(report))}};
  });
  // Built before the dialog opens: a report that cannot become a workbook fails without asking.
  table.add(
      "reports.saveSalesWorkbook", {{"report", ArgType::Object}}, [askWhereToSave](const Json& a) {
        const Json& report = a["report"];
        const std::string bytes = buildSalesWorkbook(report);
        const auto chosen = askWhereToSave(salesWorkbookName(report));
        if (!chosen) return Json{{"saved", false}};
        saveBytes(bytes, *chosen);
        return Json{
            {"saved", true}, {"path", chosen->string()}, {"fileName", chosen->filename().string()}};
      });
}

}  // namespace tarvik
