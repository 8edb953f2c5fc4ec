/*
 * Decodes one products answer in a single streaming pass when its shape allows, and through a full
 * JSON document otherwise. The parser's callbacks copy the wanted values into ServerProductFields,
 * guided by a stack of open containers and by what the last key announced. A callback that answers
 * false stops the parse; whatever was collected is then dropped and the same body is decoded again
 * from the start. Both ways end in the same conversion from fields to record, so they can differ
 * only in how the fields are gathered.
 */
#include "core/catalogue/products_page.h"

#include <string_view>
#include <utility>

#include "core/api/answers.h"
#include "core/platform/json_depth.h"
#include "core/platform/numbers.h"

namespace tarvik {
namespace {

// Reads a products answer event by event and keeps, per element of `data`, only the fields that
// productRecordFromServer reads, without building the answer's JSON. It gives up (answers false)
// wherever the JSON way could differ from a field-by-field copy; the caller then takes that way.
class ProductsPageReader {
 public:
  bool null() { return scalar(nullptr); }
  bool boolean(bool value) { return scalar(value); }
  bool number_integer(Json::number_integer_t value) { return scalar(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return scalar(value); }
  bool number_float(Json::number_float_t value, const std::string&) { return scalar(value); }
  // The parser lets its string buffer be moved from, so a kept text goes into its slot without a
  // copy.
  bool string(std::string& value) { return scalar(std::move(value)); }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& name) {
    // Each value in an object follows its own key, so what is decided here holds for exactly one
    // value.
    next_ = nextAfter(name);
    return true;
  }
  // Stops without throwing: a malformed body fails, if it does, in decodeAsJson, with that way's
  // error.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  // False when the answer had no `data` list.
  bool complete() const { return sawData_; }
  std::vector<ServerProductFields>& products() { return products_; }
  const Json& lastPage() const { return lastPage_; }

 private:
  // The containers now open, outermost first. Skipped stands for a container of either kind whose
  // whole content is passed over.
  enum class Scope { Root, Meta, Data, Product, Stocks, Stock, Units, Unit, Skipped };
  enum class Next { Ignore, Data, Meta, Stocks, Units, Slot };

  // Valid only from Scope::Product inwards, since open() adds the element before it pushes that
  // scope.
  ServerProductFields& product() { return products_.back(); }

  // What the value after the key `name` is in the current object.
  Next nextAfter(std::string_view name) {
    // Without this reset an unknown key would reuse the slot of the key before it: in
    // "nombre":"Tornillo","precio_compra":1 the 1 would replace the name.
    slot_ = nullptr;
    switch (scopes_.back()) {
      case Scope::Root:
        if (name == "data") return Next::Data;
        if (name == "meta") return Next::Meta;
        return Next::Ignore;
      case Scope::Meta:
        if (name == "last_page") slot_ = &lastPage_;
        break;
      case Scope::Product:
        if (name == "stocks") return Next::Stocks;
        if (name == "unidades") return Next::Units;
        slot_ = productSlot(product(), name);
        break;
      case Scope::Stock: {
        auto& stock = product().stocks.back();
        if (name == "warehouse_id") slot_ = &stock.warehouseId;
        if (name == "cantidad") slot_ = &stock.cantidad;
        break;
      }
      case Scope::Unit:
        slot_ = unitSlot(product().units.back(), name);
        break;
      // Keys inside a skipped container end here, so a `data` nested in some other field is not
      // taken for the page's list.
      default:
        break;
    }
    return slot_ ? Next::Slot : Next::Ignore;
  }

  static Json* productSlot(ServerProductFields& p, std::string_view name) {
    if (name == "id") return &p.id;
    if (name == "nombre") return &p.nombre;
    if (name == "precio_venta") return &p.precioVenta;
    if (name == "precio_por_cantidad") return &p.precioPorCantidad;
    if (name == "cantidad") return &p.cantidad;
    if (name == "codigo_barras") return &p.codigoBarras;
    return nullptr;
  }

  static Json* unitSlot(ServerUnitFields& u, std::string_view name) {
    if (name == "id") return &u.id;
    if (name == "unit_id") return &u.unitId;
    if (name == "nombre") return &u.nombre;
    if (name == "factor") return &u.factor;
    if (name == "is_base") return &u.isBase;
    return nullptr;
  }

  static bool isList(Scope scope) {
    return scope == Scope::Data || scope == Scope::Stocks || scope == Scope::Units;
  }

  // A second `data`, `meta`, `stocks` or `unidades` in one object: the JSON way keeps the last,
  // a case too rare to mirror here.
  static bool firstTime(bool& seen) { return !std::exchange(seen, true); }

  // Takes a plain value of any type. False sends the whole body the JSON way; true means it was
  // stored or can be ignored.
  template <class Value>
  bool scalar(Value&& value) {
    // An empty stack means the body is a bare value such as null; a list scope means a plain
    // element where a record belongs, as in "data":[5].
    if (scopes_.empty() || isList(scopes_.back())) return false;
    if (scopes_.back() == Scope::Skipped) return true;
    switch (next_) {
      // Assignment overwrites, so a field given twice keeps its last value, as in parsed JSON.
      case Next::Slot:
        *slot_ = Json(std::forward<Value>(value));
        return true;
      case Next::Data:
        return false;
      case Next::Meta:
        return firstTime(sawMeta_);
      // A plain value such as "stocks":"ninguna" gives no elements, but still counts as seen, so a
      // later `stocks` in the same product gives up.
      case Next::Stocks:
        return firstTime(sawStocks_);
      case Next::Units:
        return firstTime(sawUnits_);
      case Next::Ignore:
        return true;
    }
    return true;
  }

  bool open(bool object) {
    // Too deep to be a products page; the JSON way refuses it without building it.
    if (scopes_.size() >= static_cast<std::size_t>(kMaxJsonDepth)) return false;
    if (scopes_.empty()) return object && push(Scope::Root);
    // Elements of a list have no key, so the enclosing scope decides for them; next_ is consulted
    // only for values inside an object.
    switch (scopes_.back()) {
      case Scope::Skipped:
        return push(Scope::Skipped);
      case Scope::Data:
        if (!object) return false;
        products_.emplace_back();
        // These two flags are per product. Left set, they would make the second product's `stocks`
        // look like a repeat and send every longer page the JSON way. sawData_ and sawMeta_ cover
        // the whole body.
        sawStocks_ = sawUnits_ = false;
        return push(Scope::Product);
      case Scope::Stocks:
        if (!object) return false;
        product().stocks.emplace_back();
        return push(Scope::Stock);
      case Scope::Units:
        if (!object) return false;
        product().units.emplace_back();
        return push(Scope::Unit);
      default:
        break;
    }
    switch (next_) {
      case Next::Ignore:
        return push(Scope::Skipped);
      // A record or list where a plain value is read, such as "nombre":{"es":"Tornillo"}, is left
      // to the JSON way.
      case Next::Slot:
        return false;
      case Next::Data:
        return !object && firstTime(sawData_) && push(Scope::Data);
      // A `meta` that is a list is skipped whole, so a last_page inside its elements is not picked
      // up.
      case Next::Meta:
        return firstTime(sawMeta_) && push(object ? Scope::Meta : Scope::Skipped);
      case Next::Stocks:
        return firstTime(sawStocks_) && push(object ? Scope::Skipped : Scope::Stocks);
      case Next::Units:
        return firstTime(sawUnits_) && push(object ? Scope::Skipped : Scope::Units);
    }
    return false;
  }

  // Returns true so that it can end the && chains in open().
  bool push(Scope scope) {
    scopes_.push_back(scope);
    next_ = Next::Ignore;
    return true;
  }

  // Each open() that answers true has pushed exactly one scope, and the parser pairs starts with
  // ends, so the stack is not empty here.
  bool close() {
    scopes_.pop_back();
    return true;
  }

  std::vector<Scope> scopes_;
  Next next_ = Next::Ignore;
  // Points into products_ or at lastPage_. Growing a vector may move its elements, but the pointer
  // is set by a key and used by the value right after it, with no growth in between.
  Json* slot_ = nullptr;
  bool sawData_ = false, sawMeta_ = false, sawStocks_ = false, sawUnits_ = false;
  std::vector<ServerProductFields> products_;
  Json lastPage_;
};

ProductsPage decodeAsJson(const std::string& body) {
  const Json answer = ApiClient::decode(body);
  ProductsPage page;
  const Json& data = dataList(answer);
  page.products.reserve(data.size());
  for (const auto& product : data) page.products.push_back(productRecordFromServer(product));
  page.lastPage = lastPageOf(answer);
  return page;
}

}  // namespace

ProductsPage decodeProductsPage(const std::string& body) {
  ProductsPageReader reader;
  // The parse also fails on text after the closing brace, even though all products were read by
  // then. complete() covers the opposite case, a valid body such as {"message":"Error"} that has
  // no list.
  if (!Json::sax_parse(body, &reader) || !reader.complete()) return decodeAsJson(body);
  ProductsPage page;
  page.products.reserve(reader.products().size());
  for (const auto& fields : reader.products()) page.products.push_back(productRecordFrom(fields));
  page.lastPage = toInteger(reader.lastPage());
  return page;
}

}  // namespace tarvik
