// Times the sales workbook built from a report file: workbook-driver REPORT_JSON RUNS. Prints one
// JSON line with the median and the slowest build in milliseconds, the file's size, and the
// process's peak resident memory once the report is read and once the builds are done (a build
// that needs a multiple of the report shows as the second far above the first). Driven by
// bench/workbook.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "core/reports/workbook.h"

double peakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: workbook-driver REPORT_JSON RUNS\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1]);
    const nlohmann::json report = nlohmann::json::parse(in);
    const double reportRssMb = peakRssMb();
    const int runs = std::max(1, std::stoi(argv[2]));
    const auto file = std::filesystem::temp_directory_path() / "tarvik-workbook-bench.xlsx";
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      const auto start = std::chrono::steady_clock::now();
      tarvik::writeSalesWorkbook(report, file);
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
    std::sort(ms.begin(), ms.end());
    std::cout << nlohmann::json{{"build_ms", ms[ms.size() / 2]},
                                {"build_ms_max", ms.back()},
                                {"runs", runs},
                                {"report_peak_rss_mb", reportRssMb},
                                {"peak_rss_mb", peakRssMb()},
                                {"bytes", std::filesystem::file_size(file)}}
                     .dump()
              << std::endl;
    std::filesystem::remove(file);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "workbook-driver: " << e.what() << std::endl;
    return 1;
  }
}
