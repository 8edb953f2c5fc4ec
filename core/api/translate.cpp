/*
 * Turns the server's English messages and field names into Spanish text for the screen. A message
 * is trimmed and looked up whole among the fixed sentences; failing that, the first pattern that
 * matches supplies a template, which `applyRule` fills with the translated label and figure. A
 * message that matches nothing comes back trimmed but otherwise unchanged. Validation errors send
 * each of their texts down the same path. The tables and patterns are function-local statics,
 * built on first use and constant afterwards.
 */
#include "core/api/translate.h"

#include <map>
#include <regex>
#include <vector>

namespace tarvik {
namespace {

// Keys must be in the form `translateFieldLabel` builds, lower case with underscores between
// words; a key written otherwise would not be found.
const std::map<std::string, std::string>& fieldLabels() {
  static const std::map<std::string, std::string> labels = {
      {"nombre", "nombre"},
      {"name", "nombre"},
      {"empresa", "negocio"},
      {"email", "correo"},
      {"password", "contraseña"},
      {"password_confirmation", "confirmación de la contraseña"},
      {"precio_venta", "precio de venta"},
      {"precio_compra", "precio de compra"},
      {"codigo_barras", "código de barras"},
      {"cantidad", "cantidad"},
      {"minimo", "mínimo"},
      {"factor", "factor"},
      {"activo", "activo"},
      {"rol", "rol"},
      {"role", "rol"},
      {"base_unit_id", "unidad base"},
      {"unit_id", "unidad"},
      {"product_id", "producto"},
      {"warehouse_id", "almacén"},
      {"from_warehouse_id", "almacén de origen"},
      {"to_warehouse_id", "almacén de destino"},
      {"user_id", "usuario"},
      {"items", "líneas"},
      {"fecha", "fecha"},
      {"desde", "fecha de inicio"},
      {"hasta", "fecha de fin"},
  };
  return labels;
}

// Keys are lower case and have no final period, because the lookup strips both from the message
// first. A whole sentence belongs here when a pattern would word it badly: "The unit id has
// already been taken." would otherwise match a rule and give "Ese unidad ya está registrado."
const std::map<std::string, std::string>& fixedMessages() {
  static const std::string expired = "Tu sesión ha caducado. Vuelve a iniciar sesión.";
  static const std::string noPermission = "No tienes permiso para hacer esto.";
  static const std::string badCredentials = "Correo o contraseña incorrectos.";
  static const std::string tooMany = "Demasiados intentos. Espera un momento y vuelve a probar.";
  static const std::string serverError = "Error del servidor. Inténtalo de nuevo en un momento.";
  static const std::string notFound = "No se encontró lo que buscabas.";
  static const std::map<std::string, std::string> messages = {
      {"unauthenticated", expired},
      {"this action is unauthorized", noPermission},
      {"these credentials do not match our records", badCredentials},
      {"the provided credentials are incorrect", badCredentials},
      {"too many attempts", tooMany},
      {"too many requests", tooMany},
      {"the given data was invalid", "Revisa los datos del formulario."},
      {"server error", serverError},
      {"internal server error", serverError},
      {"not found", notFound},
      {"the resource was not found", notFound},
      {"forbidden", noPermission},
      {"unauthorized", noPermission},
      {"insufficient stock", "No hay existencias suficientes."},
      {"the base unit must exist and have factor 1",
       "La unidad base debe ser una unidad con factor 1."},
      {"the unit does not belong to the product", "Esa unidad no está asignada al producto."},
      {"the business must keep at least one administrator",
       "El negocio debe tener al menos un administrador."},
      {"service unavailable", "El servidor está ocupado. Inténtalo de nuevo en un momento."},
      {"the base unit of a product cannot be removed",
       "La unidad base del producto no se puede quitar."},
      {"the unit id has already been taken", "Esa unidad ya está asignada al producto."},
      {"the codigo barras field check digit is invalid",
       "El código de barras no es válido: su dígito de control no cuadra."},
  };
  return messages;
}

// In a result, {label} is the Spanish label of the first group, {Label} the same with its first
// letter in upper case and {n} the second group as it came.
struct MessageRule {
  std::regex pattern;
  std::string result;
};

// Case is ignored here because the rules run on the message as the server wrote it, which keeps
// the captured groups in their original case.
MessageRule rule(const char* pattern, const char* result) {
  return {std::regex(pattern, std::regex::ECMAScript | std::regex::icase), result};
}

// Order matters, since the first match wins. "at least 8 characters" also fits the plain "at
// least" rule, which would take "8 characters" as the figure, so the longer pattern stands first;
// likewise "field has already been taken" precedes the form without "field", or the label would
// become "email field". The lazy groups before `\.?$` leave a final period out of the figure while
// keeping a decimal point inside it.
const std::vector<MessageRule>& messageRules() {
  static const std::vector<MessageRule> rules = {
      rule(R"(^the (.+?) field is required\.?$)", "El campo {label} es obligatorio."),
      rule(R"(^the (.+?) field is required when .+\.?$)", "El campo {label} es obligatorio."),
      rule(R"(^the (.+?) field must be a number\.?$)", "{Label} debe ser un número."),
      rule(R"(^the (.+?) field must be an integer\.?$)", "{Label} debe ser un número entero."),
      rule(R"(^the (.+?) field must be a string\.?$)", "{Label} debe ser texto."),
      rule(R"(^the (.+?) field must be an array\.?$)", "{Label} debe ser una lista."),
      rule(R"(^the (.+?) field must be true or false\.?$)", "{Label} debe ser sí o no."),
      rule(R"(^the (.+?) field must be a valid email address\.?$)",
           "{Label} no tiene un formato válido."),
      rule(R"(^the (.+?) field must be at least (.+?) characters\.?$)",
           "{Label} debe tener al menos {n} caracteres."),
      rule(R"(^the (.+?) field must be at least (.+?)\.?$)", "{Label} debe ser como mínimo {n}."),
      rule(R"(^the (.+?) field must not be greater than (.+?) characters\.?$)",
           "{Label} no puede pasar de {n} caracteres."),
      rule(R"(^the (.+?) field must not be greater than (.+?)\.?$)",
           "{Label} no puede ser mayor que {n}."),
      rule(R"(^the (.+?) field confirmation does not match\.?$)", "Las contraseñas no coinciden."),
      rule(R"(^the (.+?) field has already been taken\.?$)", "Ese {label} ya está registrado."),
      rule(R"(^the (.+?) has already been taken\.?$)", "Ese {label} ya está registrado."),
      rule(R"(^the selected (.+?) is invalid\.?$)", "{Label} no es válido."),
      rule(R"(^the (.+?) field format is invalid\.?$)", "{Label} no tiene un formato válido."),
      rule(R"(^the (.+?) field must be a valid date\.?$)", "{Label} no es una fecha válida."),
      rule(R"(^the (.+?) field must have at most (.+?) decimal places\.?$)",
           "{Label} admite como máximo {n} decimales."),
      rule(R"(^the (items) field must not have more than (.+?) items\.?$)",
           "Una venta admite como máximo {n} líneas."),
      rule(R"(^the (.+?) field must not leave the stock above (.+?)\.?$)",
           "Las existencias no pueden pasar de {n}."),
      rule(R"(^the (.+?) field must not leave the stock below (.+?)\.?$)",
           "Las existencias no pueden quedar por debajo de {n}."),
  };
  return rules;
}

// Covers ASCII whitespace alone and ignores the locale, so the bytes of a UTF-8 letter are not
// mistaken for spaces.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trim(const std::string& s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && isSpace(s[begin])) ++begin;
  while (end > begin && isSpace(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

// Changes ASCII letters only; the bytes of accented letters stay as they are, which keeps the
// UTF-8 intact.
std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return s;
}

// Upper-cases the first character only; Latin-1 letters in UTF-8 (á, é, ñ ...) included.
std::string capitalised(std::string s) {
  if (s.empty()) return s;
  auto first = static_cast<unsigned char>(s[0]);
  if (first >= 'a' && first <= 'z') {
    s[0] = static_cast<char>(first - ('a' - 'A'));
  } else if (first == 0xC3 && s.size() > 1) {
    auto second = static_cast<unsigned char>(s[1]);
    // The second bytes A0 to BE hold the small letters, each 0x20 above its capital: "á" is C3 A1
    // and becomes C3 81, "Á". B7 is the division sign, and BF ("ÿ") has its capital outside this
    // block, so both are left alone.
    if (second >= 0xA0 && second <= 0xBE && second != 0xB7) s[1] = static_cast<char>(second - 0x20);
  }
  return s;
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty, or the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (auto pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

std::string withoutOneFinalPeriod(std::string s) {
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// A figure of the server's ("1000000000", "0.001") in the es-ES style the screens use: decimal
// comma, and dots between groups of three from five integer digits on. Anything else ("8
// characters" has no figure of its own here) comes back as it was.
std::string spanishFigure(const std::string& text) {
  // The groups are the sign, the integer digits and the decimals, the last one unmatched when
  // there is no point.
  static const std::regex figure(R"(^(-?)(\d+)(?:\.(\d+))?$)");
  std::smatch m;
  if (!std::regex_match(text, m, figure)) return text;
  std::string integer = m[2].str();
  if (integer.size() >= 5) {
    for (auto at = static_cast<std::ptrdiff_t>(integer.size()) - 3; at > 0; at -= 3) {
      integer.insert(static_cast<std::size_t>(at), ".");
    }
  }
  // "0.001" becomes "0,001"; without decimals no comma is added.
  return m[1].str() + integer + (m[3].matched ? "," + m[3].str() : "");
}

// A field of one line of a list, as the server names it: "items.0.cantidad".
struct LineField {
  int line = 0;  // counted from 1, as people count lines
  std::string field;
};

std::optional<LineField> lineFieldOf(const std::string& name) {
  // At most six digits are accepted, which keeps std::stoi within the range of int; a longer index
  // is treated as an ordinary field name.
  static const std::regex lineField(R"(^\s*items\.(\d{1,6})\.(.+)$)", std::regex::icase);
  std::smatch m;
  if (!std::regex_match(name, m, lineField)) return std::nullopt;
  return LineField{std::stoi(m[1].str()) + 1, m[2].str()};
}

// The label with its article, to begin a sentence after "Línea 1: ".
std::string withArticle(const std::string& label) {
  // Compared with the whole label, so "unidad base" needs its own entry besides "unidad".
  static const std::vector<std::string> feminine = {"cantidad", "unidad", "unidad base"};
  for (const auto& f : feminine) {
    if (label == f) return "la " + label;
  }
  return "el " + label;
}

std::string lowerFirst(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] + ('a' - 'A'));
  return s;
}

std::string applyRule(const std::string& result, const std::string& field, const std::string& n) {
  // `n` is empty for patterns with a single group; it passes through unchanged, and their
  // templates have no {n} to fill.
  const std::string figure = spanishFigure(n);
  const auto line = lineFieldOf(field);
  const std::string label = translateFieldLabel(line ? line->field : field);
  std::string out = replaceAll(result, "{label}", label);
  out = replaceAll(out, "{Label}", line ? withArticle(label) : capitalised(label));
  out = replaceAll(out, "{n}", figure);
  if (!line) return out;
  // The sentence now follows a colon, so a template that starts with "El" or "Ese" loses its
  // capital.
  return "Línea " + std::to_string(line->line) + ": " + lowerFirst(out);
}

}  // namespace

// Messages write names with spaces and error keys with underscores, so each run of whitespace
// becomes one underscore before the lookup: "Unit  id" and "unit_id" both give "unidad".
std::string translateFieldLabel(const std::string& field) {
  std::string name = lower(trim(field));
  std::string key;
  bool inSpace = false;
  for (char c : name) {
    if (isSpace(c)) {
      if (!inSpace) key += '_';
      inSpace = true;
    } else {
      key += c;
      inSpace = false;
    }
  }
  const auto& labels = fieldLabels();
  if (auto it = labels.find(key); it != labels.end()) return it->second;
  // An unknown field is shown as its own name in lower case with spaces, "foo_bar" as "foo bar".
  return replaceAll(name, "_", " ");
}

std::string translateServerMessage(const std::string& message) {
  std::string text = trim(message);
  if (text.empty()) return {};
  const auto& fixed = fixedMessages();
  // Lower case and the dropped period serve this lookup alone; the patterns and the final return
  // use `text` with its original case and punctuation.
  if (auto it = fixed.find(withoutOneFinalPeriod(lower(text))); it != fixed.end()) {
    return it->second;
  }
  for (const auto& r : messageRules()) {
    std::smatch m;
    if (!std::regex_match(text, m, r.pattern)) continue;
    // The match count includes the whole text as entry 0, so a size above 2 means the pattern has
    // a second group.
    return applyRule(r.result, m[1].str(), m.size() > 2 ? m[2].str() : std::string());
  }
  return text;
}

// The field names stay as the server sent them; only the texts change. Anything but an object
// gives no value, which leaves the ApiError without a `validationErrors` key.
std::optional<nlohmann::json> translateValidationErrors(const nlohmann::json& errors) {
  if (!errors.is_object()) return std::nullopt;
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [field, messages] : errors.items()) {
    if (messages.is_array()) {
      nlohmann::json translated = nlohmann::json::array();
      for (const auto& m : messages) {
        // An entry that is not text is kept as it is, so the list keeps its length and order.
        translated.push_back(
            m.is_string() ? nlohmann::json(translateServerMessage(m.get<std::string>())) : m);
      }
      out[field] = std::move(translated);
    } else if (messages.is_string()) {
      // A single text stays a text and is not wrapped in a list, so the shape the server chose is
      // preserved.
      out[field] = translateServerMessage(messages.get<std::string>());
    } else {
      out[field] = messages;
    }
  }
  return out;
}

}  // namespace tarvik
