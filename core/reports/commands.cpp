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

}  // namespace

void registerReportCommands(CommandTable& table) {
  table.add("reports.salesWorkbook", {{"report", ArgType::Object}}, [](const Json& a) {
    const Json& report = a["report"];
    return Json{{"fileName", salesWorkbookName(report)},
                {"mediaType", kWorkbookMediaType},
                {"base64", base64(buildSalesWorkbook(report))}};
  });
}

}  // namespace tarvik
