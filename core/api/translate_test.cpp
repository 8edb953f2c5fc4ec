/*
 * Pins the exact Spanish that comes back for sample server messages, field names and validation
 * maps. The table tests declare rows of input and expected text and run them through one loop; the
 * map test compares whole JSON values instead. Rows share no state and depend on no order, so a
 * new wording is covered by adding a row. Whole strings are compared, so an accent, a capital or a
 * final period out of place fails.
 */
#include "core/api/translate.h"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

// Letter case, surrounding spaces and a missing final period make no difference to the match,
// while text that matches nothing comes back as it was. Particular messages win over general
// patterns: the check digit of codigo barras has its own sentence although it also ends in "is
// invalid", but its length limit takes the general one.
TEST(TranslateServerMessage, FixedTableRulesAndFallThrough) {
  struct Case {
    const char* server;
    const char* spanish;
  } cases[] = {
      {"The name field is required.", "El campo nombre es obligatorio."},
      {"The precio venta field must be a number.", "Precio de venta debe ser un número."},
      {"The email has already been taken.", "Ese correo ya está registrado."},
      {"The email field has already been taken.", "Ese correo ya está registrado."},
      {"The password field must be at least 8 characters.",
       "Contraseña debe tener al menos 8 caracteres."},
      {"The cantidad field must be at least 0.001.", "Cantidad debe ser como mínimo 0,001."},
      {"The nombre field must not be greater than 120 characters.",
       "Nombre no puede pasar de 120 caracteres."},
      {"The minimo field must not be greater than 5", "Mínimo no puede ser mayor que 5."},
      {"The password field confirmation does not match.", "Las contraseñas no coinciden."},
      {"The warehouse id field is required when rol is vendedor.",
       "El campo almacén es obligatorio."},
      {"The selected unit_id is invalid.", "Unidad no es válido."},
      {"The items field must be an array.", "Líneas debe ser una lista."},
      {"The activo field must be true or false.", "Activo debe ser sí o no."},
      {"The fecha field must be a valid date.", "Fecha no es una fecha válida."},
      {"The sku_code field format is invalid.", "Sku code no tiene un formato válido."},
      {"THE NAME FIELD IS REQUIRED.", "El campo nombre es obligatorio."},
      {"Unauthenticated.", "Tu sesión ha caducado. Vuelve a iniciar sesión."},
      {"  This action is unauthorized.  ", "No tienes permiso para hacer esto."},
      {"Server Error", "Error del servidor. Inténtalo de nuevo en un momento."},
      {"Insufficient stock.", "No hay existencias suficientes."},
      {"The codigo barras has already been taken.", "Ese código de barras ya está registrado."},
      {"The codigo barras field check digit is invalid.",
       "El código de barras no es válido: su dígito de control no cuadra."},
      {"The codigo barras field must not be greater than 64 characters.",
       "Código de barras no puede pasar de 64 caracteres."},
      // Only one final period is dropped before the fixed table is consulted.
      {"Not found..", "Not found.."},
      {"Something else.", "Something else."},
      {"   ", ""},
  };
  // The left side is a std::string, so the literal is compared by content and not by address.
  // EXPECT goes on after a mismatch, and the server text printed with it tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(translateServerMessage(c.server), c.spanish) << c.server;
}

// The decimal point becomes a comma and thousands are grouped with points, but only from five
// digits up: 12345.25 gives 12.345,25 while 1234.5 gives 1234,5 and 1000 stays 1000. A minus sign
// stays in front of the grouped figure.
TEST(TranslateServerMessage, FiguresReadTheSpanishWay) {
  struct Case {
    const char* server;
    const char* spanish;
  } cases[] = {
      {"The cantidad field must not be greater than 1000000000.",
       "Cantidad no puede ser mayor que 1.000.000.000."},
      {"The incremento field must be at least -1000000000.",
       "Incremento debe ser como mínimo -1.000.000.000."},
      {"The factor field must not be greater than 1000000.",
       "Factor no puede ser mayor que 1.000.000."},
      {"The precio venta field must be at least 1234.5.",
       "Precio de venta debe ser como mínimo 1234,5."},
      {"The minimo field must be at least 12345.25.", "Mínimo debe ser como mínimo 12.345,25."},
      {"The cantidad field must have at most 3 decimal places.",
       "Cantidad admite como máximo 3 decimales."},
      {"The password field must be at least 8 characters.",
       "Contraseña debe tener al menos 8 caracteres."},
      {"The items field must not have more than 1000 items.",
       "Una venta admite como máximo 1000 líneas."},
      {"The incremento field must not leave the stock above 1000000000.",
       "Las existencias no pueden pasar de 1.000.000.000."},
      {"The cantidad field must not leave the stock above 1000000000.",
       "Las existencias no pueden pasar de 1.000.000.000."},
      {"The incremento field must not leave the stock below 0.",
       "Las existencias no pueden quedar por debajo de 0."},
  };
  for (const auto& c : cases) EXPECT_EQ(translateServerMessage(c.server), c.spanish) << c.server;
}

// The index counts from zero and the user's lines from one, so items.2.cantidad is "Línea 3".
// After that prefix the label is lower case and takes its article; plain items has no index and so
// gets no prefix.
TEST(TranslateServerMessage, AFieldOfALineNamesTheLine) {
  struct Case {
    const char* server;
    const char* spanish;
  } cases[] = {
      {"The items.0.cantidad field must have at most 3 decimal places.",
       "Línea 1: la cantidad admite como máximo 3 decimales."},
      {"The items.2.cantidad field must not be greater than 1000000000.",
       "Línea 3: la cantidad no puede ser mayor que 1.000.000.000."},
      {"The items.0.product id field is required.", "Línea 1: el campo producto es obligatorio."},
      {"The selected items.1.product id is invalid.", "Línea 2: el producto no es válido."},
      {"The selected items.0.unit id is invalid.", "Línea 1: la unidad no es válido."},
      {"The items.0.cantidad field must be a number.", "Línea 1: la cantidad debe ser un número."},
      {"The items field must be an array.", "Líneas debe ser una lista."},
  };
  for (const auto& c : cases) EXPECT_EQ(translateServerMessage(c.server), c.spanish) << c.server;
}

// Underscores and runs of spaces count as the same separator, and case and outer spaces are
// dropped before the lookup: " Warehouse_ID " finds almacén. An unknown name still comes back
// lowercased, with spaces for underscores.
TEST(TranslateFieldLabel, KnownNamesSpacesAndUnknownNames) {
  struct Case {
    const char* field;
    const char* label;
  } cases[] = {
      {"password_confirmation", "confirmación de la contraseña"},
      {"password   confirmation", "confirmación de la contraseña"},
      {" Warehouse_ID ", "almacén"},
      {"sku_code", "sku code"},
      {"Otro_Campo", "otro campo"},
  };
  // Labels are expected in lower case here; the capital in "Sku code no tiene un formato válido."
  // belongs to the sentence, not to the label.
  for (const auto& c : cases) EXPECT_EQ(translateFieldLabel(c.field), c.label) << c.field;
}

TEST(TranslateValidationErrors, TranslatesEveryMessageAndKeepsKeys) {
  auto out = translateValidationErrors(
      {{"name", {"The name field is required.", "Something else."}}, {"email", {"Forbidden"}}});
  // Has to be an ASSERT: the next check dereferences the optional, which is undefined when it is
  // empty.
  ASSERT_TRUE(out);
  // The parentheses around the expected value keep the preprocessor from splitting the macro's
  // arguments at the commas inside the braces.
  EXPECT_EQ(*out, (nlohmann::json{{"name", {"El campo nombre es obligatorio.", "Something else."}},
                                  {"email", {"No tienes permiso para hacer esto."}}}));
  // nullptr becomes a JSON null, which is not a map, so the answer is an empty optional and not an
  // empty object.
  EXPECT_FALSE(translateValidationErrors(nullptr));
}

}  // namespace
}  // namespace tarvik
