/*
 * Drives a small table through raw envelopes, the way the view calls it, and checks the outcome
 * that comes back. The refusals run from text that is not JSON to a handler that throws, each with
 * its exact message. One accepted call then shows that the arguments reach the handler.
 */
#include "core/ipc/command_table.h"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

CommandTable tableWithEcho() {
  CommandTable t;
  // "text" is required and "n" is optional but not marked nullable, which lets the cases below
  // tell a missing argument, a wrong type and an accepted null apart.
  t.add("echo", {{"text", ArgType::String}, {"n", ArgType::Integer, false}},
        [](const Json& a) { return a; });
  t.add("boom", {}, [](const Json&) -> Json { throw std::runtime_error("se rompió"); });
  // An argument whose inside is not what the handler reads, as a report with a number where a
  // list of objects belongs.
  t.add("shape", {{"report", ArgType::Object}},
        [](const Json& a) -> Json { return a["report"]["por_unidades"].value("nombre", ""); });
  return t;
}

TEST(CommandTable, RefusesBadEnvelopesWithClearErrors) {
  auto t = tableWithEcho();
  struct Case {
    std::string envelope;
    std::string message;
  } cases[] = {
      {"not json", "Mensaje mal formado."},
      {"[1,2]", "Mensaje mal formado."},
      {R"({"args":{}})", "Mensaje sin comando."},
      {R"({"cmd":"nope"})", "Comando desconocido: nope"},
      {R"({"cmd":"echo","args":{}})", "Falta el argumento text."},
      {R"({"cmd":"echo","args":{"text":1}})", "El argumento text debe ser texto."},
      {R"({"cmd":"echo","args":{"text":"a","n":1.5}})", "El argumento n debe ser número entero."},
      {R"({"cmd":"echo","args":{"text":"a","x":1}})", "Argumento desconocido: x."},
      {R"({"cmd":"echo","args":"a"})", "Los argumentos deben ser un objeto."},
      {R"({"cmd":"boom"})", "se rompió"},
      {R"({"cmd":"shape","args":{"report":{"por_unidades":3}}})", kMalformedData},
      {std::string(CommandTable::kMaxEnvelopeBytes + 1, ' '), "El mensaje es demasiado grande."},
      // Deep enough to overflow the stack in a recursive copy of `args`, far below the size cap.
      {R"({"cmd":"echo","args":{"text":"a","n":)" + std::string(150'000, '[') +
           std::string(150'000, ']') + "}}",
       "El mensaje anida demasiados niveles."},
      {R"({"cmd":"echo","args":)" + std::string(50'000, '{') + "}",
       "El mensaje anida demasiados niveles."},
  };
  // Exact messages also pin the order of the checks: the blank oversized text and the 50,000
  // unclosed braces are not valid JSON either, yet the size and nesting refusals must come first.
  // Only 60 characters are printed, as one envelope is over 4 MB.
  for (const auto& c : cases) {
    auto out = t.dispatchEnvelope(c.envelope);
    EXPECT_FALSE(out.ok) << c.envelope.substr(0, 60);
    EXPECT_EQ(out.value["name"], "Error");
    EXPECT_EQ(out.value["message"], c.message) << c.envelope.substr(0, 60);
  }
}

TEST(CommandTable, PassesCheckedArgumentsToTheHandler) {
  auto t = tableWithEcho();
  // The null "n" gets through because the argument is optional.
  auto out = t.dispatchEnvelope(R"({"cmd":"echo","args":{"text":"hola","n":null}})");
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.value["text"], "hola");
}

}  // namespace
}  // namespace tarvik
