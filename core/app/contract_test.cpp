// The view ↔ core contract is written in three places: the core's command table, the view's
// `Commands` interface and the commands table of core/ipc/README.md. These tests read all three
// and fail on any command or argument that they do not agree on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/core.h"
#include "core/ipc/command_table.h"
#include "core/outbox/test_rig.h"

namespace tarvik {
namespace {

// An argument as any of the three writes it. `kind` is "string", "integer", "number", "boolean",
// "object", "array", "any", or empty where the text names no type.
struct Arg {
  // Stays false until a reader finds a mark such as the "?" in "q?", so an argument written
  // without one counts as required.
  bool optional = false;
  bool nullable = false;
  // Empty makes no claim about the type, and kindsAgree accepts it against whatever the core
  // declares.
  std::string kind;
};
using Signature = std::map<std::string, Arg>;
using Contract = std::map<std::string, Signature>;

// Gives an empty string for text that is all whitespace, which callers test for to skip blank
// pieces.
std::string trim(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// Splits `text` at each of `separators` that stands outside brackets, quotes and backticks.
std::vector<std::string> splitTopLevel(const std::string& text, const std::string& separators) {
  std::vector<std::string> parts;
  std::string current;
  int depth = 0;
  char quote = 0;
  for (char c : text) {
    // Inside a quoted run only the same quote character has a meaning: brackets do not change the
    // depth and separators do not split. That keeps a README cell such as {id: int | null},
    // written in backticks, in one piece when its row is split at "|".
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '`') {
      quote = c;
    } else if (c == '{' || c == '(' || c == '<' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ')' || c == '>' || c == ']') {
      --depth;
    } else if (depth == 0 && separators.find(c) != std::string::npos) {
      // Blank parts are kept, so n separators give n + 1 parts: "a; b;" gives "a", " b" and "".
      // The TypeScript readers skip the blanks, while the README reader counts on the empty part
      // before a row's first "|".
      parts.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  parts.push_back(current);
  return parts;
}

// The position just after the bracket that closes the one at `open`.
std::size_t closing(const std::string& text, std::size_t open) {
  // Only curly braces count, and quotes are not looked at. For "{a{b}}c" with open 0 the depth
  // goes 1, 2, 1, 0 and the result is 6, the index of "c".
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) return i + 1;
  }
  throw std::runtime_error("unbalanced braces after " + text.substr(open, 40));
}

// ---- the core ----

Contract fromTable(const CommandTable& table) {
  // Spells the core's types in the words the two text readers produce, so that kinds compare as
  // plain strings. A type not listed here makes kinds.at throw.
  static const std::map<ArgType, std::string> kinds = {
      {ArgType::String, "string"},   {ArgType::Integer, "integer"}, {ArgType::Number, "number"},
      {ArgType::Boolean, "boolean"}, {ArgType::Object, "object"},   {ArgType::Array, "array"},
      {ArgType::Any, "any"}};
  Contract contract;
  for (const auto& [name, args] : table.signatures()) {
    // Indexing creates the entry even when the command takes no arguments; otherwise such a
    // command would look absent from the core.
    Signature& signature = contract[name];
    for (const auto& arg : args)
      signature[arg.name] = {!arg.required, arg.nullable, kinds.at(arg.type)};
  }
  return contract;
}

// ---- the view's TypeScript ----

// The type aliases and interfaces of the view's library, by name, as the text after "=" or the
// interface's braces.
using TypeNames = std::map<std::string, std::string>;

// Definitions start a line: "type Name = ...;" or "interface Name {...}", either exported.
TypeNames typeNamesIn(const std::string& source) {
  TypeNames names;
  // On a last line without a newline, find gives npos and adding 1 wraps to 0, which would start
  // the scan again for ever. The two breaks below leave the loop before that step can run.
  for (std::size_t line = 0; line < source.size(); line = source.find('\n', line) + 1) {
    std::size_t at = line;
    if (source.compare(at, 7, "export ") == 0) at += 7;
    const bool isType = source.compare(at, 5, "type ") == 0;
    if (!isType && source.compare(at, 10, "interface ") != 0) {
      if (source.find('\n', line) == std::string::npos) break;
      continue;
    }
    at += isType ? 5 : 10;
    // The name ends at the first space, "=", "<" or "{", so a generic definition is stored without
    // its type parameters.
    const auto nameEnd = source.find_first_of(" =<{", at);
    const std::string name = source.substr(at, nameEnd - at);
    if (isType) {
      const auto equals = source.find('=', nameEnd);
      auto end = equals + 1;
      // The definition ends at the first ";" outside braces. In "type A = { x: number; y: string
      // };" the inner ";" is met at depth 1 and passed over.
      for (int depth = 0; end < source.size() && (depth > 0 || source[end] != ';'); ++end) {
        if (source[end] == '{') ++depth;
        if (source[end] == '}') --depth;
      }
      names[name] = trim(source.substr(equals + 1, end - equals - 1));
    } else {
      // The braces stay in the stored text, because tsKind and addTsFields recognise an object
      // type by its leading "{".
      const auto open = source.find('{', nameEnd);
      names[name] = source.substr(open, closing(source, open) - open);
    }
    if (source.find('\n', line) == std::string::npos) break;
  }
  return names;
}

// Reduces a TypeScript type to one of the kinds of Arg, following aliases by calling itself on
// their text. A null among the alternatives sets nullable, which is never cleared here: "number |
// null" gives "number" and nullable true.
std::string tsKind(std::string type, const TypeNames& names, bool& nullable) {
  auto alternatives = splitTopLevel(type, "|");
  std::vector<std::string> kept;
  for (auto& alternative : alternatives) {
    alternative = trim(alternative);
    if (alternative == "null") {
      nullable = true;
    } else if (!alternative.empty()) {
      kept.push_back(alternative);
    }
  }
  // Nothing is left when the type is null alone or blank, so no narrower kind can be named.
  if (kept.empty()) return "any";
  bool allText = true;
  // Alternatives that are all string literals, such as "light" | "dark", travel as strings.
  for (const auto& alternative : kept) allText = allText && alternative.front() == '"';
  if (allText) return "string";
  // In any other union the first alternative that is not null decides the kind.
  type = kept.front();
  if (type == "number" || type == "string" || type == "boolean") return type;
  if (type == "unknown" || type == "any") return "any";
  // Has to come before the brace test: "{ id: number }[]" starts with a brace but is an array. It
  // also comes before the name lookup, since "Unit[]" is not itself a defined name.
  if (type.ends_with("[]") || type.starts_with("Array<")) return "array";
  if (type.front() == '{' || type.starts_with("Record<")) return "object";
  const auto named = names.find(type);
  // Throwing makes the test fail on a name that typeNamesIn did not collect, rather than letting
  // its argument go unchecked.
  if (named == names.end()) throw std::runtime_error("unknown TypeScript type " + type);
  bool ignored = false;
  return tsKind(named->second, names, ignored);
}

// Adds the fields of an argument type to signature. The type may be an intersection, and each part
// is either written in place or a name whose text is read the same way, so "ListArgs & { page?:
// number }" adds the fields of ListArgs and then page. A field given twice keeps the later form.
void addTsFields(const std::string& type, const TypeNames& names, Signature& signature) {
  for (const auto& part : splitTopLevel(type, "&")) {
    const std::string text = trim(part);
    // The type void stands for a command without arguments; its signature stays empty.
    if (text.empty() || text == "void") continue;
    if (text.front() != '{') {
      const auto named = names.find(text);
      if (named == names.end()) throw std::runtime_error("unknown TypeScript type " + text);
      addTsFields(named->second, names, signature);
      continue;
    }
    // The outer braces are cut off first, since splitTopLevel would otherwise see each field at
    // depth 1 and split nothing.
    for (const auto& field : splitTopLevel(text.substr(1, text.size() - 2), ";,")) {
      const auto colon = field.find(':');
      // A ";" after the last field leaves a blank piece, which is not an argument.
      if (trim(field).empty() || colon == std::string::npos) continue;
      std::string name = trim(field.substr(0, colon));
      Arg arg;
      arg.optional = name.ends_with('?');
      // The mark has been noted in optional; left on the name, "q?" would never match the core's
      // "q".
      if (arg.optional) name.pop_back();
      arg.kind = tsKind(field.substr(colon + 1), names, arg.nullable);
      signature[name] = arg;
    }
  }
}

// Reads the entries of the Commands interface, each a quoted command name followed by a braced
// body. Only the args member is compared; result is passed over.
Contract fromTypeScript(const std::string& source, const TypeNames& names) {
  const auto start = source.find("interface Commands {");
  if (start == std::string::npos) throw std::runtime_error("no Commands interface");
  const auto open = source.find('{', start);
  // Leaves out both braces. With the opening one at 20 and closing giving 50, the body starts at
  // 21 and has 28 characters, ending just before the closing brace at 49.
  const std::string body = source.substr(open + 1, closing(source, open) - open - 2);
  Contract contract;
  for (std::size_t at = body.find('"'); at != std::string::npos; at = body.find('"', at)) {
    const auto nameEnd = body.find('"', at + 1);
    const std::string name = body.substr(at + 1, nameEnd - at - 1);
    const auto entryOpen = body.find('{', nameEnd);
    const auto entryEnd = closing(body, entryOpen);
    const std::string entry = body.substr(entryOpen + 1, entryEnd - entryOpen - 2);
    // Made before the members are read, so a command whose args are void still appears in the
    // contract.
    Signature& signature = contract[name];
    for (const auto& member : splitTopLevel(entry, ";")) {
      const std::string text = trim(member);
      if (text.starts_with("args:")) addTsFields(text.substr(5), names, signature);
    }
    // The search for the next name goes on after the whole entry; otherwise a string literal
    // inside its types would be taken for a command.
    at = entryEnd;
  }
  return contract;
}

// ---- the README's table ----

std::string readmeKind(const std::string& type, bool& nullable) {
  // Stays empty when no alternative is a type named below, and then the README claims no type.
  // Among several that are named, the last one wins.
  std::string kind;
  for (auto alternative : splitTopLevel(type, "|")) {
    alternative = trim(alternative);
    if (alternative == "null") {
      nullable = true;
      continue;
    }
    if (alternative == "int") kind = "integer";
    if (alternative == "bool") kind = "boolean";
    if (alternative == "number") kind = "number";
    if (alternative == "string" || alternative.front() == '"') kind = "string";
  }
  return kind;
}

// Reads one arguments cell: a dash for none, or a braced list in backticks. Anything else throws,
// so a row in another form cannot pass as a command without arguments.
Signature readmeArgs(const std::string& cell) {
  Signature signature;
  const std::string text = trim(cell);
  if (text.starts_with("—")) return signature;
  const auto open = text.find("`{");
  if (open == std::string::npos) throw std::runtime_error("no arguments in " + text);
  const auto close = text.find("}`", open);
  for (const auto& field : splitTopLevel(text.substr(open + 2, close - open - 2), ",")) {
    const auto colon = field.find(':');
    std::string name = trim(field.substr(0, colon));
    Arg arg;
    arg.optional = name.ends_with('?');
    if (arg.optional) name.pop_back();
    // The README may name an argument without its type, as in {q, page?}; kind then stays empty
    // and only the name and the optional mark are compared.
    if (colon != std::string::npos) arg.kind = readmeKind(field.substr(colon + 1), arg.nullable);
    signature[name] = arg;
  }
  return signature;
}

// Reads the table under the Commands heading. Rows that do not start with a command in backticks,
// such as the header and the rule below it, are passed over.
Contract fromReadme(const std::string& markdown) {
  const auto section = markdown.find("## Commands");
  if (section == std::string::npos) throw std::runtime_error("no Commands section");
  Contract contract;
  std::istringstream lines(markdown.substr(section));
  for (std::string line; std::getline(lines, line);) {
    // A heading of whatever level ends the section, so tables further down are not taken for
    // commands.
    if (line.starts_with("#") && !line.starts_with("## Commands")) break;
    if (!line.starts_with("| `")) continue;
    const auto cells = splitTopLevel(line, "|");  // "", command, args, result, ""
    std::vector<std::string> commands;
    for (const auto& name : splitTopLevel(cells.at(1), "/")) {
      // Cuts the backtick from each end of the name.
      commands.push_back(trim(name).substr(1, trim(name).size() - 2));
    }
    auto args = splitTopLevel(cells.at(2), "/");
    for (std::size_t i = 0; i < commands.size(); ++i) {
      // One row may describe several commands. When the arguments cell has as many parts as there
      // are commands, they pair up by position; otherwise all commands of the row share the first
      // part.
      contract[commands[i]] = readmeArgs(args.size() == commands.size() ? args[i] : args.at(0));
    }
  }
  return contract;
}

// ---- the comparison ----

bool kindsAgree(const std::string& core, const std::string& other) {
  // The relation is not symmetric: what is asked is whether the core's kind fits what the other
  // text says. A core argument of kind "any" accepts whatever type the other names.
  if (other.empty() || core == other || core == "any") return true;
  // TypeScript has no integer type, so its number may stand for the core's integer. The reverse,
  // integer in the README and number in the core, is reported.
  if (other == "number") return core == "integer";
  // An unknown on the view's side is enough for structured values, but not for a string, number or
  // boolean in the core.
  if (other == "any") return core == "object" || core == "array";
  return false;
}

// What `other` says differently from the core's table: commands or arguments only one of them
// has, an argument required by one and optional in the other, a type that is not the core's, a
// null the core refuses.
std::vector<std::string> differences(const Contract& core, const std::string& otherName,
                                     const Contract& other) {
  std::vector<std::string> found;
  // The order of the result is fixed, because the maps iterate by name: first the commands the
  // other lacks, then for each of its commands the missing arguments, then the faults of those it
  // has. The tests compare the whole list and depend on this order.
  for (const auto& [name, _] : core) {
    if (!other.count(name)) found.push_back(name + ": missing in " + otherName);
  }
  for (const auto& [name, signature] : other) {
    const auto ours = core.find(name);
    if (ours == core.end()) {
      found.push_back(name + ": in " + otherName + " but not in the core");
      continue;
    }
    for (const auto& [arg, _] : ours->second) {
      if (!signature.count(arg)) found.push_back(name + "." + arg + ": missing in " + otherName);
    }
    for (const auto& [arg, theirs] : signature) {
      const auto spec = ours->second.find(arg);
      const std::string where = name + "." + arg + ": ";
      if (spec == ours->second.end()) {
        found.push_back(where + "in " + otherName + " but not in the core");
        continue;
      }
      // The three checks are independent, so one argument can add up to three lines.
      if (spec->second.optional != theirs.optional) {
        found.push_back(where + (spec->second.optional ? "optional" : "required") +
                        " in the core, not in " + otherName);
      }
      if (!kindsAgree(spec->second.kind, theirs.kind)) {
        found.push_back(where + spec->second.kind + " in the core, " + theirs.kind + " in " +
                        otherName);
      }
      // Only one direction counts: a null that the core accepts and the other text does not
      // mention is no disagreement.
      if (theirs.nullable && !spec->second.nullable) {
        found.push_back(where + "null in " + otherName + ", refused by the core");
      }
    }
  }
  return found;
}

// Throws when the file cannot be opened, so a moved contract file fails the test instead of
// reading as empty.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The view's contract file; the whole library's types, for the names it refers to.
struct ViewSources {
  std::string commands;
  TypeNames names;
};

ViewSources viewSources() {
  const std::filesystem::path lib = std::filesystem::path(TARVIK_SOURCE_DIR) / "ui/src/lib";
  ViewSources view{fileText(lib / "contract.ts"), {}};
  for (const auto& entry : std::filesystem::directory_iterator(lib)) {
    // For "api.test.ts" the extension is ".ts" and the stem "api.test", so the view's own tests
    // are left out. Subfolders are not entered.
    if (entry.path().extension() != ".ts" || entry.path().stem().string().ends_with(".test")) {
      continue;
    }
    view.names.merge(typeNamesIn(fileText(entry.path())));
  }
  return view;
}

// The core is built only for its command table: it is not started and no command is invoked.
TEST(Contract, TheCoreTheViewAndTheReadmeNameTheSameCommandsAndArguments) {
  TempDir dir;
  CoreOptions options;
  options.configDir = dir.path;
  options.apiUrl = "http://127.0.0.1:9/api/v1";
  const Core core(options);
  const Contract table = fromTable(core.commands());
  // Stops here if the table came out nearly empty, before the comparisons print a long list of
  // differences.
  ASSERT_GT(table.size(), 40u);

  const ViewSources view = viewSources();
  EXPECT_EQ(differences(table, "the view's Commands", fromTypeScript(view.commands, view.names)),
            std::vector<std::string>{});
  const auto readme = std::filesystem::path(TARVIK_SOURCE_DIR) / "core/ipc/README.md";
  EXPECT_EQ(differences(table, "core/ipc/README.md", fromReadme(fileText(readme))),
            std::vector<std::string>{});
}

// Each way the three can drift apart, on a two-command table.
TEST(Contract, EveryDisagreementIsNamed) {
  CommandTable table;
  // The handlers are never run; only the signatures are read.
  const auto none = [](const Json&) { return Json(); };
  table.add("units.get", {{"id", ArgType::Integer}}, none);
  // The two flags are required and nullable, so q may be left out or be null. The view's "q?:
  // string" still agrees, as it need not mention the null.
  table.add("units.list", {{"q", ArgType::String, false, true}}, none);
  const Contract core = fromTable(table);
  const TypeNames names = typeNamesIn("type ListArgs = { q?: string };\ntype Json = unknown;\n");

  struct Case {
    const char* what;
    std::string typeScript;
    std::vector<std::string> expected;
  } cases[] = {
      {"agreeing",
       R"("units.get": { args: { id: number }; result: Json };
          "units.list": { args: ListArgs; result: Json };)",
       {}},
      {"a command the view lacks",
       R"("units.get": { args: { id: number }; result: Json };)",
       {"units.list: missing in view"}},
      {"a command only the view has",
       R"("units.get": { args: { id: number }; result: Json };
          "units.list": { args: ListArgs; result: Json };
          "units.drop": { args: void; result: null };)",
       {"units.drop: in view but not in the core"}},
      {"an argument the view lacks",
       R"("units.get": { args: void; result: Json };
          "units.list": { args: ListArgs; result: Json };)",
       {"units.get.id: missing in view"}},
      {"an argument only the view has",
       R"("units.get": { args: { id: number }; result: Json };
          "units.list": { args: ListArgs & { page?: number }; result: Json };)",
       {"units.list.page: in view but not in the core"}},
      {"optional in the view, required in the core",
       R"("units.get": { args: { id?: number }; result: Json };
          "units.list": { args: ListArgs; result: Json };)",
       {"units.get.id: required in the core, not in view"}},
      {"another type",
       R"("units.get": { args: { id: string }; result: Json };
          "units.list": { args: ListArgs; result: Json };)",
       {"units.get.id: integer in the core, string in view"}},
      {"a null the core refuses",
       R"("units.get": { args: { id: number | null }; result: Json };
          "units.list": { args: ListArgs; result: Json };)",
       {"units.get.id: null in view, refused by the core"}},
  };
  for (const auto& c : cases) {
    // Puts the entries in the frame fromTypeScript looks for. The expected lists are compared
    // whole, so an extra complaint fails a case as much as a missing one.
    const std::string source = "export interface Commands {\n" + c.typeScript + "\n}\n";
    EXPECT_EQ(differences(core, "view", fromTypeScript(source, names)), c.expected) << c.what;
  }

  // The first row pairs two commands with two argument lists: id has the wrong type, q lacks its
  // "?" and page is unknown to the core. units.drop stands under the next heading and must not be
  // reported.
  const std::string readme =
      "## Commands\n| command | args | result |\n|---|---|---|\n"
      "| `units.get` / `units.list` | `{id: string}` / `{q, page?}` | x |\n## Next\n"
      "| `units.drop` | — | null |\n";
  EXPECT_EQ(differences(core, "readme", fromReadme(readme)),
            (std::vector<std::string>{"units.get.id: integer in the core, string in readme",
                                      "units.list.page: in readme but not in the core",
                                      "units.list.q: optional in the core, not in readme"}));
}

}  // namespace
}  // namespace tarvik
