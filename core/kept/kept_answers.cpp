#include "core/kept/kept_answers.h"

#include <algorithm>

#include "core/platform/log.h"

namespace tarvik {
namespace {

// Enough for every read the first screens make in each warehouse of a small business; the
// answers of other arguments (the sales metrics' dates, one by one) would otherwise pile up.
constexpr std::int64_t kAnswersKept = 32;

// The same arguments in any order, or with an absent one given as null, are one key.
std::string argsKey(const Json& args) {
  Json key = Json::object();
  if (args.is_object()) {
    for (const auto& [name, value] : args.items()) {
      if (!value.is_null()) key[name] = value;
    }
  }
  return key.dump();
}

}  // namespace

KeptAnswers::KeptAnswers(DatabaseOpener& database, const Clock& clock)
    : database_(database), clock_(clock) {}

void KeptAnswers::keepAnswersOf(CommandTable& table, const std::vector<std::string>& commands) {
  for (const auto& command : commands) {
    commands_.push_back(command);
    table.wrap(command, [this, command](const Json& args, const CommandTable::Handler& inner) {
      // Noted before asking: an answer that comes back after another user signed in is not
      // theirs to see. Without the database the read still answers; it is only not kept.
      const auto generation = ownerGeneration();
      Json answer = inner(args);
      if (generation) keep(command, args, answer, *generation);
      return answer;
    });
  }
}

std::optional<std::uint64_t> KeptAnswers::ownerGeneration() {
  try {
    return database_.open()->ownerGeneration();
  } catch (const std::exception& e) {
    logLine(std::string("[db] No se pueden guardar las respuestas: ") + e.what());
    return std::nullopt;
  }
}

void KeptAnswers::keep(const std::string& command, const Json& args, const Json& answer,
                       std::uint64_t generation) {
  try {
    auto db = database_.open();
    // The server gives it again on the next read: its commit need not wait for the disk.
    db->cacheTransaction([&] {
      db->requireOwnerGeneration(generation);
      db->execute(
          "INSERT OR REPLACE INTO kept_answers (command, args, answer, at) VALUES (?, ?, ?, ?)",
          {command, argsKey(args), answer.dump(), clock_.nowMs()});
      db->execute(
          "DELETE FROM kept_answers WHERE rowid NOT IN "
          "(SELECT rowid FROM kept_answers ORDER BY at DESC, rowid DESC LIMIT ?)",
          {kAnswersKept});
    });
  } catch (const StaleOwnerError&) {
  } catch (const std::exception& e) {
    logLine(std::string("[db] No se pudo guardar la respuesta de ") + command + ": " + e.what());
  }
}

Json KeptAnswers::kept(const std::string& command, const Json& args) {
  if (std::find(commands_.begin(), commands_.end(), command) == commands_.end()) {
    throw CommandFailure("No se guardan las respuestas de " + command + ".");
  }
  auto rows =
      database_.open()->select("SELECT answer, at FROM kept_answers WHERE command = ? AND args = ?",
                               {command, argsKey(args)});
  if (rows.empty()) return nullptr;
  // The text as it was kept: read and written again here, a long list would cost the core more
  // than the database read, on the way to a screen that is waiting to draw it.
  Json kept = Json::object();
  kept["text"] = std::move(rows.front()["answer"]);
  kept["at"] = rows.front()["at"];
  return kept;
}

void registerKeptCommands(CommandTable& table, KeptAnswers& kept) {
  table.add("answers.kept", {{"cmd", ArgType::String}, {"args", ArgType::Object}},
            [&kept](const Json& a) { return kept.kept(a["cmd"], a["args"]); });
}

}  // namespace tarvik
