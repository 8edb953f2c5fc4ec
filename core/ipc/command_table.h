// The one table of commands that the view may call. Every envelope is checked here before any
// handler runs, and every failure leaves as a plain error object: nothing the view sends can
// crash the process or reach a handler with arguments of the wrong shape.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik {

using Json = nlohmann::json;

// A failure that a handler raises on purpose; it reaches the view as {name:"Error", message}.
struct CommandFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class ArgType { String, Integer, Number, Boolean, Object, Array, Any };

struct ArgSpec {
  std::string name;
  ArgType type;
  bool required = true;
  bool nullable = false;
};

// Result of one dispatch: either a value or an error object for the view.
struct Outcome {
  bool ok = false;
  Json value;  // the result when ok, else {name, message, ...}

  static Outcome success(Json v) { return {true, std::move(v)}; }
  static Outcome failure(Json error) { return {false, std::move(error)}; }
};

// Hook that turns a module's own exception types (ApiError, ...) into the error object for the
// view. Returns null when it does not know the exception.
using ErrorMapper = std::function<Json(const std::exception&)>;

// What a handler's failure to read JSON of an unexpected shape (its arguments' insides, a server's
// answer) says to the view.
inline constexpr const char* kMalformedData = "Los datos no tienen la forma esperada.";

class CommandTable {
 public:
  using Handler = std::function<Json(const Json& args)>;

  void add(std::string name, std::vector<ArgSpec> args, Handler handler);
  // Puts `around` in front of the handler of `name`, which must have been added: it receives the
  // checked arguments and the handler it stands in front of.
  using Around = std::function<Json(const Json& args, const Handler& inner)>;
  void wrap(const std::string& name, Around around);
  void addErrorMapper(ErrorMapper mapper);

  bool contains(const std::string& name) const { return commands_.count(name) > 0; }
  // Every command's name with its arguments, in name order.
  std::map<std::string, std::vector<ArgSpec>> signatures() const;

  // Never throws.
  Outcome dispatch(const std::string& name, const Json& args) const noexcept;
  // Parses an envelope {"cmd": "...", "args": {...}} as raw text. Never throws.
  Outcome dispatchEnvelope(const std::string& text) const noexcept;

  static constexpr std::size_t kMaxEnvelopeBytes = 4 * 1024 * 1024;

 private:
  struct Command {
    std::vector<ArgSpec> args;
    Handler handler;
  };
  std::map<std::string, Command> commands_;
  std::vector<ErrorMapper> mappers_;
};

Json errorObject(const std::string& message);

// An optional integer argument that must be at least 1 (a page, a page size); `fallback` when
// absent or null. Throws CommandFailure otherwise.
std::int64_t positiveArg(const Json& args, const char* name, std::int64_t fallback);
// A text argument the table has checked.
std::string textArg(const Json& args, const char* name);
// An optional argument; empty or none when absent or null.
std::string optionalText(const Json& args, const char* name);
std::optional<std::int64_t> optionalInteger(const Json& args, const char* name);

// The arguments the lists and records share: a search text, a page and its size, a record's id.
inline const ArgSpec kSearchArg{"q", ArgType::String, false, true};
inline const ArgSpec kPageArg{"page", ArgType::Integer, false, true};
inline const ArgSpec kPerPageArg{"perPage", ArgType::Integer, false, true};
inline const ArgSpec kIdArg{"id", ArgType::Integer};

}  // namespace tarvik
