/*
 * Keeps commands by name with their argument specs and turns each call into an Outcome. Raw text
 * is bounded in size and nesting, then parsed, and its command and arguments go on to dispatch,
 * which checks them against the specs before it runs the handler. What a handler throws becomes an
 * error object, with the added mappers asked in the order they were added. The argument readers at
 * the end lean on that check: they tell a missing or null argument from a given one and leave its
 * type to the specs.
 */
#include "core/ipc/command_table.h"

#include "core/platform/json_depth.h"

namespace tarvik {
namespace {

// Integer takes 3 but not 3.0, which the JSON library holds as a float; Number takes both.
bool matches(ArgType type, const Json& v) {
  switch (type) {
    case ArgType::String:
      return v.is_string();
    case ArgType::Integer:
      return v.is_number_integer();
    case ArgType::Number:
      return v.is_number();
    case ArgType::Boolean:
      return v.is_boolean();
    case ArgType::Object:
      return v.is_object();
    case ArgType::Array:
      return v.is_array();
    case ArgType::Any:
      return true;
  }
  return false;
}

const char* typeName(ArgType type) {
  switch (type) {
    case ArgType::String:
      return "texto";
    case ArgType::Integer:
      return "número entero";
    case ArgType::Number:
      return "número";
    case ArgType::Boolean:
      return "sí o no";
    case ArgType::Object:
      return "objeto";
    case ArgType::Array:
      return "lista";
    case ArgType::Any:
      return "valor";
  }
  return "valor";
}

// Returns an empty string when the arguments fit the specs, else the reason.
std::string checkArgs(const std::vector<ArgSpec>& specs, const Json& args) {
  if (!args.is_object()) return "Los argumentos deben ser un objeto.";
  // Unknown names are looked for before missing ones, so a misspelt argument is reported under the
  // name it was sent with: "txt" for "text" gives "Argumento desconocido: txt."
  for (const auto& [key, value] : args.items()) {
    bool known = false;
    for (const auto& spec : specs) known = known || spec.name == key;
    if (!known) return "Argumento desconocido: " + key + ".";
  }
  for (const auto& spec : specs) {
    auto it = args.find(spec.name);
    if (it == args.end()) {
      if (spec.required) return "Falta el argumento " + spec.name + ".";
      continue;
    }
    // An optional argument may be null even when its spec is not nullable, so handlers must read
    // null and absent alike. For a required one, null passes only with nullable set.
    if (it->is_null() && (spec.nullable || !spec.required)) continue;
    if (!matches(spec.type, *it)) {
      return "El argumento " + spec.name + " debe ser " + typeName(spec.type) + ".";
    }
  }
  return {};
}

}  // namespace

Json errorObject(const std::string& message) {
  return {{"name", "Error"}, {"message", message}};
}

void CommandTable::add(std::string name, std::vector<ArgSpec> args, Handler handler) {
  // Adding a name again replaces its specs and its handler, along with whatever was wrapped around
  // the old handler.
  commands_[std::move(name)] = Command{std::move(args), std::move(handler)};
}

void CommandTable::wrap(const std::string& name, Around around) {
  // An unknown name throws std::out_of_range here. The old handler moves into the new one, so
  // wraps nest and the last one added runs first; the specs stay as they were.
  Command& command = commands_.at(name);
  command.handler = [inner = std::move(command.handler),
                     around = std::move(around)](const Json& args) { return around(args, inner); };
}

void CommandTable::addErrorMapper(ErrorMapper mapper) {
  mappers_.push_back(std::move(mapper));
}

std::map<std::string, std::vector<ArgSpec>> CommandTable::signatures() const {
  std::map<std::string, std::vector<ArgSpec>> out;
  for (const auto& [name, command] : commands_) out.emplace(name, command.args);
  return out;
}

Outcome CommandTable::dispatch(const std::string& name, const Json& args) const noexcept {
  try {
    auto it = commands_.find(name);
    if (it == commands_.end()) return Outcome::failure(errorObject("Comando desconocido: " + name));
    // Null arguments count as an empty object, so a command that needs none can be called with
    // null, while one with required arguments still names the first that is missing.
    const Json& given = args.is_null() ? Json::object() : args;
    if (auto why = checkArgs(it->second.args, given); !why.empty()) {
      return Outcome::failure(errorObject(why));
    }
    return Outcome::success(it->second.handler(given));
  } catch (const Json::exception&) {
    // The library's own words ("[json.exception.type_error.306] …") mean nothing to a shopkeeper.
    return Outcome::failure(errorObject(kMalformedData));
  } catch (const std::exception& e) {
    // The first mapper that answers with something other than null decides the error. JSON
    // exceptions never get this far, since the narrower catch above takes them first.
    for (const auto& mapper : mappers_) {
      Json mapped = mapper(e);
      if (!mapped.is_null()) return Outcome::failure(std::move(mapped));
    }
    return Outcome::failure(errorObject(e.what()));
  } catch (...) {
    return Outcome::failure(errorObject("Ocurrió un error."));
  }
}

Outcome CommandTable::dispatchEnvelope(const std::string& text) const noexcept {
  try {
    if (text.size() > kMaxEnvelopeBytes) {
      return Outcome::failure(errorObject("El mensaje es demasiado grande."));
    }
    // This must come before parsing and before the arguments are copied below: copying nested JSON
    // recurses once per level and could exhaust the stack.
    if (!nestingWithin(text)) {
      return Outcome::failure(errorObject("El mensaje anida demasiados niveles."));
    }
    // With exceptions turned off, a syntax error gives a discarded value, which the next line
    // tests for.
    Json envelope = Json::parse(text, nullptr, false);
    if (envelope.is_discarded() || !envelope.is_object()) {
      return Outcome::failure(errorObject("Mensaje mal formado."));
    }
    auto cmd = envelope.find("cmd");
    if (cmd == envelope.end() || !cmd->is_string()) {
      return Outcome::failure(errorObject("Mensaje sin comando."));
    }
    auto args = envelope.find("args");
    return dispatch(cmd->get<std::string>(), args == envelope.end() ? Json::object() : *args);
  } catch (...) {
    return Outcome::failure(errorObject("Mensaje mal formado."));
  }
}

std::int64_t positiveArg(const Json& args, const char* name, std::int64_t fallback) {
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return fallback;
  auto value = it->get<std::int64_t>();
  if (value < 1)
    throw CommandFailure(std::string("El argumento ") + name + " debe ser mayor que 0.");
  return value;
}

std::string textArg(const Json& args, const char* name) {
  // Meant for required arguments: at() throws on an absent one, and get() throws on null.
  return args.at(name).get<std::string>();
}

std::string optionalText(const Json& args, const char* name) {
  auto it = args.find(name);
  return it == args.end() || it->is_null() ? std::string() : it->get<std::string>();
}

std::optional<std::int64_t> optionalInteger(const Json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return std::nullopt;
  return it->get<std::int64_t>();
}

}  // namespace tarvik
