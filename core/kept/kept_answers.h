// The last answer of each server read that a screen draws first thing (the home's figures, the
// stock alerts), kept in the database: the screen draws it at once, with the time it was given,
// and replaces it when the server's new answer comes. The first look of the day at those screens
// then waits on the database, not on the server working out its figures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ipc/command_table.h"
#include "core/platform/clock.h"
#include "core/store/database.h"

namespace tarvik {

class KeptAnswers {
 public:
  KeptAnswers(DatabaseOpener& database, const Clock& clock);

  // From now on every answer that the commands named in `table` give is kept, replacing the one
  // kept for the same arguments. A failure to keep one is logged; the answer still goes out.
  void keepAnswersOf(CommandTable& table, const std::vector<std::string>& commands);
  // {text, at} of the last answer kept for `command` with `args`: the answer as JSON text, and
  // when it was given (ms); null when none was kept.
  Json kept(const std::string& command, const Json& args);

 private:
  std::optional<std::uint64_t> ownerGeneration();
  void keep(const std::string& command, const Json& args, const Json& answer,
            std::uint64_t generation);

  DatabaseOpener& database_;
  const Clock& clock_;
  std::vector<std::string> commands_;
};

// `answers.kept` {cmd, args}: the kept answer of one of the kept commands, or null.
void registerKeptCommands(CommandTable& table, KeptAnswers& kept);

}  // namespace tarvik
