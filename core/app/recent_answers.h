// The answers of accepted writes, held in memory while a pull may still write older records over
// them: a page that left the server before the write arrives after it.
#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tarvik {

class RecentAnswers {
 public:
  struct Answer {
    std::uint64_t seq = 0;
    std::vector<std::string> tables;  // the local tables the answer wrote
    std::string opType;
    nlohmann::json answer;
  };

  // The number the next answer will carry: a pull notes it before its first page leaves.
  std::uint64_t next() const;
  void add(std::vector<std::string> tables, std::string opType, nlohmann::json answer);
  // The answers numbered `from` or later that wrote `table`, oldest first.
  std::vector<Answer> writtenSince(std::uint64_t from, const std::string& table) const;
  // A pull of `table` that ended no longer needs the answers from before it began; an answer
  // also writing another table stays until that table's pull ends too.
  void pulled(const std::string& table, std::uint64_t from);

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_ = 0;
  std::vector<Answer> answers_;
};

}  // namespace tarvik
