// Every command the view may call, given arguments of the wrong shape one at a time (each value
// in turn of another JSON type, each member left out, an argument of no command's), through the
// whole core on a real SQLite file and a real server: whatever comes back is either a result or
// an error object in Spanish, never the JSON library's words, never English, never a crash.
#include <gtest/gtest.h>

#include <cctype>

#include "core/app/core.h"
#include "core/outbox/test_rig.h"
#include "core/secrets/secret_service_env.h"

namespace tarvik {
namespace {

// Words a message of ours never holds and the messages of the server, of the libraries and of the
// standard library do ("cannot use value() with number", "The name field is required.").
// Padded with spaces, so that " word " finds a whole word.
const std::string kEnglishWords =
    " the must cannot invalid field is be value values expected failed unknown missing required "
    "range with exception json null number string object array boolean parse key found too and "
    "an at to for this that was have not of out action attempts many selected stod stoi stoll "
    "basic map vector bad alloc unauthenticated ";

// The English words in `message`, so a failure names what gave it away.
std::vector<std::string> englishIn(const std::string& message) {
  std::vector<std::string> found;
  std::string word;
  auto flush = [&] {
    // Two separators in a row, as in "value()", flush an empty word, which is skipped here.
    if (!word.empty() && kEnglishWords.find(" " + word + " ") != std::string::npos) {
      found.push_back(word);
    }
    word.clear();
  };
  for (const char c : message) {
    // Where char is signed, the bytes of "é" are negative, and passing a negative value other than
    // EOF to std::isalpha is undefined. Bytes from 0x80 up count as letters, so "número" stays one
    // word instead of breaking at its accent into pieces that might match the list.
    const auto byte = static_cast<unsigned char>(c);
    // A field's name ("to_warehouse_id") is one word, not English.
    if (std::isalpha(byte) || byte == '_' || byte >= 0x80) {
      word += static_cast<char>(std::tolower(byte));
    } else {
      flush();
    }
  }
  // A message may end without a separator; without this last call its final word, such as
  // "required", would go unchecked.
  flush();
  return found;
}

// Why an answer is not a result or an error the user can read; empty when it is one.
std::string unreadable(const Outcome& out) {
  // A result is accepted whatever it holds; only errors are read for their wording.
  if (out.ok) return {};
  const Json& error = out.value;
  // These tests come before any reading of the message: operator[] on a const object with a
  // missing key is undefined, and converting a value that is not a string to std::string throws.
  if (!error.is_object() || !error.contains("message") || !error["message"].is_string()) {
    return "no message: " + error.dump();
  }
  const std::string message = error["message"];
  if (error.value("name", "") != "Error" && error.value("name", "") != "ApiError") {
    return "no error name: " + error.dump();
  }
  if (message.empty()) return "an empty message";
  // The library starts its texts with "[json.exception.", whose "json" the word search below would
  // catch too; testing for it first gives the clearer reason.
  if (message.find("json.exception") != std::string::npos) return "the library's words";
  if (const auto english = englishIn(message); !english.empty()) {
    return "English (\"" + english.front() + "\")";
  }
  return {};
}

// Integer and Float are kept apart so that 2.5 counts as a wrong value for a whole number, and 7
// for a fractional one.
enum class Kind { Null, Boolean, Integer, Float, Text, List, Record };

Kind kindOf(const Json& value) {
  if (value.is_null()) return Kind::Null;
  if (value.is_boolean()) return Kind::Boolean;
  // Must come before is_number(), which is true for whole numbers as well and would turn 7 into a
  // Float.
  if (value.is_number_integer()) return Kind::Integer;
  if (value.is_number()) return Kind::Float;
  if (value.is_string()) return Kind::Text;
  if (value.is_array()) return Kind::List;
  return Kind::Record;
}

// One value of each JSON type.
const Json& wrongValues() {
  // One value for each Kind, seven in all, so a value present in a sample gets six replacements
  // and an absent argument gets seven. The static lives as long as the program, which keeps the
  // returned reference valid.
  static const Json values = {nullptr, true, 7, 2.5, "texto", Json::array(), Json::object()};
  return values;
}

// Restates the rule for top-level arguments, so the test can tell which mutations must be refused.
// Number takes 7 as well as 2.5, while Integer refuses 2.5.
bool acceptedByTable(const ArgSpec& spec, const Json& value) {
  // Null is settled before the type, so even an Any argument refuses it when it is required and
  // not nullable.
  if (value.is_null()) return spec.nullable || !spec.required;
  switch (spec.type) {
    case ArgType::String:
      return value.is_string();
    case ArgType::Integer:
      return value.is_number_integer();
    case ArgType::Number:
      return value.is_number();
    case ArgType::Boolean:
      return value.is_boolean();
    case ArgType::Object:
      return value.is_object();
    case ArgType::Array:
      return value.is_array();
    case ArgType::Any:
      return true;
  }
  return false;
}

// One altered copy of a command's whole argument object; the sample it came from stays untouched,
// so mutations never add up.
struct Mutation {
  std::string what;  // where and how, for the failure's text
  Json args;
  bool mustFail;  // a top-level argument the table itself must refuse
};

// Each value below `pointer` (members of records and the first element of lists) replaced by
// every value of another type, and each member left out.
void mutateInside(const Json& args, const Json::json_pointer& pointer, std::vector<Mutation>& out) {
  const Json& node = args.at(pointer);
  auto visit = [&](const Json::json_pointer& child, bool removable) {
    for (const auto& wrong : wrongValues()) {
      // A value of the same kind would be no mutation of type: a price of 10 is replaced by 2.5
      // and "texto" but not by 7.
      if (kindOf(wrong) == kindOf(args.at(child))) continue;
      Json changed = args;
      changed.at(child) = wrong;
      // Not marked as having to fail, because the table's types cover just the top level. Such a
      // call may succeed or not; what is checked is that an error can be read.
      out.push_back({child.to_string() + " = " + wrong.dump(), changed, false});
    }
    if (removable) {
      Json changed = args;
      // Erasing by key works on objects alone and throws on an array, which is why list elements
      // are visited with removable set to false.
      changed.at(child.parent_pointer()).erase(child.back());
      out.push_back({child.to_string() + " left out", changed, false});
    }
    // Descends into the untouched sample, not into the changed copy, so each mutation differs from
    // it in one place. The recursion ends at plain values and at empty records and lists.
    mutateInside(args, child, out);
  };
  if (node.is_object()) {
    for (const auto& [key, _] : node.items()) visit(pointer / key, true);
  } else if (node.is_array() && !node.empty()) {
    visit(pointer / 0, false);
  }
}

// For a required, non-nullable Integer with the sample {"id": 5} this gives eight mutations: six
// values of other kinds, one with id left out and one with a foreign argument added. All eight
// must fail.
std::vector<Mutation> mutationsOf(const std::vector<ArgSpec>& specs, const Json& args) {
  std::vector<Mutation> out;
  for (const auto& spec : specs) {
    // This text is parsed as a pointer, so a "/" or "~" in an argument's name would be read as
    // syntax and not as part of the name.
    const auto at = Json::json_pointer("/" + spec.name);
    for (const auto& wrong : wrongValues()) {
      // contains() guards the lookup, since args is const and a missing key may not be read. An
      // argument the sample lacks is tried with all seven values.
      if (args.contains(spec.name) && kindOf(wrong) == kindOf(args[spec.name])) continue;
      Json changed = args;
      changed[spec.name] = wrong;
      out.push_back({spec.name + " = " + wrong.dump(), changed, !acceptedByTable(spec, wrong)});
    }
    if (args.contains(spec.name)) {
      Json changed = args;
      changed.erase(spec.name);
      // Leaving out depends on required alone: a nullable but required argument accepts null and
      // still may not be missing.
      out.push_back({spec.name + " left out", changed, spec.required});
      mutateInside(args, at, out);
    }
  }
  Json extra = args;
  extra["sobrante"] = 1;
  out.push_back({"an argument of no command's", extra, true});
  return out;
}

class CommandArguments : public ::testing::Test {
 protected:
  // The order matters: the token is needed by each created() call, the unit and warehouse ids go
  // into the product, and the seller takes the warehouse id. The core starts once the server holds
  // this data.
  void SetUp() override {
    prepareSecretServiceForTest();
    token_ = server_.registerBusiness("ana@bodega.es", "secreto99");
    unit_ = created("/units", {{"nombre", "unidad"}, {"factor", 1}});
    warehouse_ = created("/warehouses", {{"nombre", "Central"}});
    other_ = created("/warehouses", {{"nombre", "Norte"}});
    product_ = created("/products", {{"nombre", "Ron"},
                                     {"precio_venta", 10},
                                     {"precio_compra", 7},
                                     {"precio_por_cantidad", 9},
                                     {"base_unit_id", unit_},
                                     {"warehouse_id", warehouse_},
                                     {"cantidad", 100000}});
    seller_ = created("/users", {{"name", "Luis"},
                                 {"email", "luis@bodega.es"},
                                 {"password", "secreto99"},
                                 {"rol", "vendedor"},
                                 {"warehouse_id", warehouse_}});
    CoreOptions options;
    options.configDir = dir_.path;
    options.apiUrl = server_.baseUrl();
    options.testHooks = true;
    core_ = std::make_unique<Core>(options);
    // No sync of its own while the commands run; the commands that talk to the server still do.
    core_->invokeNow("connection.force", {{"online", false}});
    // Answers the save dialog with a path inside the temporary directory, so
    // reports.saveSalesWorkbook needs nobody to choose a file.
    core_->setSaveDialog([this](const std::string& name) { return dir_.path / name; });
    const Outcome signedIn =
        core_->invokeNow("session.login", {{"email", "ana@bodega.es"}, {"password", "secreto99"}});
    // A fatal failure in SetUp keeps the test body from running, so a failed login is not followed
    // by a long run of misleading errors.
    ASSERT_TRUE(signedIn.ok) << signedIn.value.dump();
  }

  std::int64_t created(const std::string& path, const Json& body) {
    const auto answer = server_.send("POST", path, body, token_);
    // An ASSERT cannot be used in a function that returns a value, so a wrong status is recorded
    // with the server's body and the id is read regardless.
    EXPECT_EQ(answer.status, 201) << path << " " << answer.body;
    return answer.json()["data"]["id"];
  }

  Json report() const {
    // Each list holds one record because mutateInside looks at the first element alone; an empty
    // list would leave the fields of its records untested.
    return {
        {"desde", "2024-05-01T00:00:00"},
        {"hasta", "2024-06-01T00:00:00"},
        {"ingresos", "120.50"},
        {"numero_ventas", 3},
        {"unidades_vendidas", 12},
        {"ticket_promedio", 40.17},
        {"ganancia", 30},
        {"comparativa", {{"variacion_ingresos", 12.5}, {"ingresos_anterior", 100}}},
        {"serie", {{{"etiqueta", "2024-05-07"}, {"ingresos", 120.5}, {"numero_ventas", 3}}}},
        {"top_productos",
         {{"por_ingresos", {{{"product_id", product_}, {"nombre", "Ron"}, {"ingresos", 120.5}}}},
          {"por_unidades", {{{"product_id", product_}, {"unidades", 12}}}}}},
        {"ventas_por_vendedor",
         {{{"user_id", seller_}, {"nombre", "Luis"}, {"ingresos", 120.5}, {"numero_ventas", 3}}}}};
  }

  // An operation of each type with every field it takes, as the view sends them.
  std::vector<Json> operations() const {
    const Json product = {{"nombre", "Cola"},
                          {"precio_venta", 1.5},
                          {"precio_compra", 1},
                          {"precio_por_cantidad", 1.2},
                          {"base_unit_id", unit_}};
    const Json user = {{"name", "Marta"},
                       {"email", "marta@bodega.es"},
                       {"rol", "vendedor"},
                       {"warehouse_id", warehouse_},
                       {"password", "secreto99"}};
    Json quick = product;
    // Merges into a copy, so the five product fields stay and three are added, while product
    // itself remains as product.create and product.update need it.
    quick.update({{"warehouse_id", warehouse_}, {"cantidad", 5}, {"minimo", 2}});
    return {
        {{"type", "unit.create"}, {"payload", {{"nombre", "caja"}, {"factor", 12}}}},
        {{"type", "unit.create_for_product"}, {"payload", {{"nombre", "lata"}, {"factor", 6}}}},
        {{"type", "unit.update"},
         {"ids", {{"id", unit_}}},
         {"payload", {{"nombre", "unidad"}, {"factor", 1}}}},
        {{"type", "user.create"}, {"payload", user}},
        {{"type", "user.update"}, {"ids", {{"id", seller_}}}, {"payload", user}},
        {{"type", "product.create"}, {"payload", product}},
        {{"type", "product.update"}, {"ids", {{"id", product_}}}, {"payload", product}},
        {{"type", "product.quick_create"}, {"payload", quick}},
        {{"type", "warehouse.create"}, {"payload", {{"nombre", "Sur"}, {"activo", true}}}},
        {{"type", "warehouse.update"},
         {"ids", {{"id", other_}}},
         {"payload", {{"nombre", "Norte"}, {"activo", true}}}},
        {{"type", "warehouse_transfer.create"},
         {"payload",
          {{"product_id", product_},
           {"from_warehouse_id", warehouse_},
           {"to_warehouse_id", other_},
           {"cantidad", 1}}}},
        {{"type", "stock_minimum.upsert"},
         {"ids", {{"productId", product_}}},
         {"payload",
          {{"warehouse_id", warehouse_}, {"cantidad", 100}, {"minimo", 3}, {"reposicion", 10}}}},
        {{"type", "inventory.quick_stock"},
         {"ids", {{"productId", product_}}},
         {"payload",
          {{"warehouse_id", warehouse_}, {"cantidad", 101}, {"minimo", 3}, {"incremento", 1}}}},
        {{"type", "sales.quick_sale"},
         {"payload",
          {{"warehouse_id", warehouse_},
           {"items", {{{"product_id", product_}, {"cantidad", 1}, {"unit_id", unit_}}}}}}},
    };
  }

  // Arguments every command accepts, to start each mutation from.
  std::multimap<std::string, Json> samples() const {
    // A multimap, because ops.writeOrQueue has one entry per operation. A command without
    // arguments is given Json::object(), since empty braces would make a null and not an empty
    // record.
    std::multimap<std::string, Json> out = {
        {"app.info", Json::object()},
        {"settings.getTheme", Json::object()},
        {"settings.setTheme", {{"theme", "dark"}}},
        {"settings.getTicketPaper", Json::object()},
        {"settings.setTicketPaper", {{"width", 58}}},
        {"answers.kept", {{"cmd", "metrics.inventory"}, {"args", {{"warehouseId", warehouse_}}}}},
        {"session.get", Json::object()},
        {"session.login", {{"email", "ana@bodega.es"}, {"password", "secreto99"}}},
        {"session.register",
         {{"empresa", "Otra"},
          {"name", "Beto"},
          {"email", "beto@otra.es"},
          {"password", "secreto99"},
          {"password_confirmation", "secreto99"}}},
        {"session.logout", Json::object()},
        {"connection.get", Json::object()},
        {"connection.force", {{"online", false}}},
        {"window.visible", Json::object()},
        {"sync.get", Json::object()},
        {"sync.now", Json::object()},
        {"activeWarehouse.get", Json::object()},
        {"activeWarehouse.set", {{"id", warehouse_}}},
        {"units.list", {{"q", "uni"}, {"page", 1}, {"perPage", 25}}},
        {"units.get", {{"id", unit_}}},
        {"units.ensureBase", {{"id", unit_}}},
        {"units.fetch", {{"q", "uni"}, {"page", 1}, {"perPage", 25}}},
        {"warehouses.list", {{"q", "cen"}, {"activeOnly", true}, {"page", 1}, {"perPage", 25}}},
        {"warehouses.get", {{"id", warehouse_}}},
        {"warehouses.search", {{"q", "cen"}}},
        {"users.list", {{"q", "lu"}, {"page", 1}, {"perPage", 25}}},
        {"users.get", {{"id", seller_}}},
        {"users.fetch", {{"id", seller_}}},
        {"users.delete", {{"id", seller_}}},
        {"users.permissions", {{"rol", "ventas"}}},
        {"products.list", {{"q", "ron"}, {"page", 1}, {"perPage", 25}}},
        {"products.get", {{"id", product_}}},
        {"products.byCode", {{"code", "P-1"}}},
        {"products.fetch", {{"id", product_}}},
        {"products.search", {{"q", "ron"}, {"withPrice", true}}},
        {"products.units", {{"productId", product_}}},
        {"products.addUnit", {{"productId", product_}, {"unitId", unit_}}},
        {"products.removeUnit", {{"productId", product_}, {"unitId", unit_}}},
        {"reports.salesWorkbook", {{"report", report()}}},
        {"reports.saveSalesWorkbook", {{"report", report()}}},
        {"stock.list", {{"warehouseId", warehouse_}, {"page", 1}, {"perPage", 50}}},
        {"stock.get", {{"id", 1}}},
        {"stock.isHydrated", {{"warehouseId", warehouse_}}},
        {"sales.list", {{"page", 1}}},
        {"sales.get", {{"id", 1}}},
        {"transfers.list", {{"page", 1}}},
        {"metrics.inventory", {{"warehouseId", warehouse_}}},
        {"metrics.sales",
         {{"period", "monthly"}, {"date", "2024-05-15"}, {"warehouseId", warehouse_}}},
        {"outbox.queued", Json::object()},
        {"outbox.failed", Json::object()},
        {"outbox.waiting", Json::object()},
        {"outbox.retry", {{"id", "00000000-0000-4000-8000-000000000000"}}},
        {"outbox.discard", {{"id", "00000000-0000-4000-8000-000000000000"}}},
        {"outbox.retryAll", Json::object()},
    };
    for (const auto& operation : operations()) {
      Json online = operation;
      online["online"] = true;
      // Stored under the same key each time; emplace on a multimap keeps the earlier entries, and
      // equal_range in the test then yields them all.
      out.emplace("ops.writeOrQueue", online);
    }
    return out;
  }

  // Members are destroyed in reverse order, so core_, declared last, goes before the server it
  // talks to and the directory it was configured with.
  TempDir dir_;
  testing::TestServer server_;
  std::string token_;
  std::int64_t unit_ = 0, warehouse_ = 0, other_ = 0, product_ = 0, seller_ = 0;
  std::unique_ptr<Core> core_;
};

TEST_F(CommandArguments, EveryCommandAnswersWronglyTypedArgumentsInSpanish) {
  // Taken once, before any command runs. The commands share one core and one server, and nothing
  // is reset between calls, so a mutation that succeeds can change what later ones find. That is
  // why no particular result is expected below.
  const auto all = samples();
  // Walks the commands the core has registered, not the samples, so a new command cannot go
  // untested unnoticed; args here is its list of argument specs.
  for (const auto& [command, args] : core_->commands().signatures()) {
    const auto [first, last] = all.equal_range(command);
    // equal_range gives two equal iterators for a command with no sample, and without this check
    // the loop below would pass having tested nothing.
    ASSERT_NE(first, last) << command << " has no sample arguments here";
    for (auto sample = first; sample != last; ++sample) {
      for (const auto& mutation : mutationsOf(args, sample->second)) {
        const Outcome out = core_->invokeNow(command, mutation.args);
        // A mutation of connection.force that passes would let syncs of the core's own start.
        core_->invokeNow("connection.force", {{"online", false}});
        const std::string context = command + " with " + mutation.what + ": " + out.value.dump();
        // Reads as "if it must fail, it did": a mutation without that mark passes here with either
        // answer and is judged by the wording check alone.
        EXPECT_TRUE(!mutation.mustFail || !out.ok) << "answered a result: " << context;
        const std::string why = unreadable(out);
        EXPECT_TRUE(why.empty()) << why << " — " << context;
      }
    }
  }
}

}  // namespace
}  // namespace tarvik
