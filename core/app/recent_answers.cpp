/*
 * Numbers the answers as they arrive, under one mutex, so a pull can tell which came after it
 * began. The pull takes next() first, asks writtenSince() while it writes pages, and calls
 * pulled() at its end. An answer stays until each of its tables is struck off or the limit pushes
 * it out.
 */
#include "core/app/recent_answers.h"

#include <algorithm>

namespace tarvik {
namespace {

// Answers outlive a pull only when no pull of their tables ends; the oldest go beyond this many.
constexpr std::size_t kMostAnswers = 256;

bool wrote(const RecentAnswers::Answer& answer, const std::string& table) {
  return std::find(answer.tables.begin(), answer.tables.end(), table) != answer.tables.end();
}

}  // namespace

std::uint64_t RecentAnswers::next() const {
  std::lock_guard lock(mutex_);
  return next_;
}

void RecentAnswers::add(std::vector<std::string> tables, std::string opType,
                        nlohmann::json answer) {
  if (tables.empty()) return;
  std::lock_guard lock(mutex_);
  answers_.push_back({next_++, std::move(tables), std::move(opType), std::move(answer)});
  // Each call adds one answer, so removing one is enough to hold the limit.
  if (answers_.size() > kMostAnswers) answers_.erase(answers_.begin());
}

std::vector<RecentAnswers::Answer> RecentAnswers::writtenSince(std::uint64_t from,
                                                               const std::string& table) const {
  std::lock_guard lock(mutex_);
  std::vector<Answer> found;
  for (const auto& answer : answers_) {
    if (answer.seq >= from && wrote(answer, table)) found.push_back(answer);
  }
  return found;
}

void RecentAnswers::pulled(const std::string& table, std::uint64_t from) {
  std::lock_guard lock(mutex_);
  for (auto& answer : answers_) {
    // With from = 5, answers 0 to 4 lose this table; number 5 came during the pull and stays.
    if (answer.seq < from) std::erase(answer.tables, table);
  }
  std::erase_if(answers_, [](const Answer& answer) { return answer.tables.empty(); });
}

}  // namespace tarvik
