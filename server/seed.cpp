/*
 * Fills the database with a demo business or with benchmark data, and returns text with the
 * sign-in details or the sales month. The small insert helpers each write one kind of row and
 * mostly return its id, which the seeding functions collect in vectors so that later rows can
 * refer to earlier ones. Each seeding function holds the write mutex and one leased connection
 * throughout and commits a single transaction at the end. Prices and totals go through Decimal and
 * are rounded to cents before they are stored. The benchmark sales build on the user, products and
 * warehouses that the benchmark product run leaves behind.
 */
#include "server/seed.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "server/auth.h"
#include "server/decimal.h"
#include "server/records.h"
#include "server/validation.h"

namespace tarvik::server {

namespace {

struct DemoUser {
  const char* name;
  const char* email;
  const char* password;
  const char* rol;
  int warehouseIndex;  // -1: none
};

// Demo data, printed at start and listed in server/README.md.
const DemoUser kDemoUsers[] = {
    {"Ana Pérez", "admin@demo.tarvik.es", "demo-admin-2024", "admin", -1},
    {"Luis García", "luis@demo.tarvik.es", "demo-ventas-2024", "vendedor", 0},
    {"Marta Díaz", "marta@demo.tarvik.es", "demo-ventas-2024", "vendedor", 1},
};

// Positions matter: warehouseIndex of the demo users points into this list, and seedDemo takes
// index 2, Almacén General, for the admin's sales and as the source of transfers.
const char* const kDemoWarehouses[] = {"Tienda Centro", "Tienda Norte", "Almacén General"};

struct DemoUnit {
  const char* nombre;
  double factor;
};
// Products refer to these units by position, so a new unit belongs at the end; inserting one in
// the middle would shift baseUnit and extraUnits of the products below. The factor is the number
// of base units in one unit, 12 for a docena.
const DemoUnit kDemoUnits[] = {
    {"unidad", 1},   {"kg", 1},       {"litro", 1},     {"docena", 12},  {"paquete 6", 6},
    {"caja 12", 12}, {"caja 24", 24}, {"fardo 20", 20}, {"saco 25", 25}, {"bandeja 30", 30}};

// extraUnits also holds indexes into kDemoUnits. Huevos, with base 0 and extras 3 and 9, is
// counted in unidad and linked to docena and bandeja 30 as well. An empty list also means that
// seedDemo sets no bulk price.
struct DemoProduct {
  const char* nombre;
  int baseUnit;  // index into kDemoUnits
  double precio;
  std::vector<int> extraUnits;
};

const DemoProduct kDemoProducts[] = {
    {"Arroz blanco", 1, 1.20, {8}},
    {"Frijoles negros", 1, 2.10, {8}},
    {"Azúcar refino", 1, 1.05, {8}},
    {"Sal yodada", 1, 0.45, {7}},
    {"Harina de trigo", 1, 0.95, {8}},
    {"Café molido 250 g", 0, 3.80, {5, 6}},
    {"Aceite de girasol 1 l", 2, 2.60, {5}},
    {"Vinagre 750 ml", 0, 0.90, {5}},
    {"Leche entera 1 l", 2, 1.10, {4, 5}},
    {"Leche en polvo 500 g", 0, 4.90, {5}},
    {"Huevos", 0, 0.25, {3, 9}},
    {"Pasta espagueti 500 g", 0, 1.15, {7}},
    {"Pasta coditos 500 g", 0, 1.10, {7}},
    {"Puré de tomate", 0, 0.85, {6}},
    {"Atún en lata", 0, 1.75, {6}},
    {"Sardinas en lata", 0, 1.30, {6}},
    {"Galletas saladas", 0, 1.25, {5, 5}},
    {"Galletas de chocolate", 0, 1.60, {5}},
    {"Refresco cola 1,5 l", 2, 1.40, {4}},
    {"Agua mineral 1,5 l", 2, 0.60, {4}},
    {"Cerveza lata 355 ml", 0, 0.95, {6}},
    {"Zumo de mango 1 l", 2, 1.90, {5}},
    {"Jabón de tocador", 0, 0.70, {6}},
    {"Detergente en polvo", 1, 2.30, {5}},
    {"Lavavajillas 500 ml", 0, 1.45, {5}},
    {"Papel higiénico", 0, 0.40, {3, 6}},
    {"Pasta de dientes", 0, 1.35, {5}},
    {"Champú 400 ml", 0, 3.10, {5}},
    {"Desodorante", 0, 2.40, {5}},
    {"Lejía 1 l", 2, 0.80, {5}},
    {"Fósforos", 0, 0.15, {6}},
    {"Velas", 0, 0.30, {6}},
    {"Pilas AA", 0, 0.55, {3}},
    {"Bombillo LED", 0, 1.95, {5}},
    {"Cebolla", 1, 1.30, {8}},
    {"Ajo", 1, 3.20, {}},
    {"Papa", 1, 0.90, {8}},
    {"Boniato", 1, 0.70, {8}},
    {"Plátano burro", 1, 0.85, {}},
    {"Tomate", 1, 1.60, {}},
    {"Pollo troceado", 1, 3.40, {}},
    {"Picadillo de res", 1, 5.20, {}},
    {"Jamón cocido", 1, 7.90, {}},
    {"Queso gouda", 1, 8.50, {}},
    {"Mantequilla 250 g", 0, 2.70, {5}},
    {"Yogur natural", 0, 0.65, {4}},
    {"Pan de molde", 0, 1.85, {}},
    {"Mayonesa 400 g", 0, 2.05, {5}},
    {"Kétchup 500 g", 0, 1.95, {5}},
    {"Mostaza 250 g", 0, 1.40, {5}},
    {"Chocolate en tableta", 0, 1.50, {6}},
    {"Caramelos surtidos", 1, 4.20, {}},
    {"Maní tostado", 1, 5.60, {}},
    {"Avena en hojuelas", 1, 2.20, {8}},
    {"Compota de frutas", 0, 0.75, {6, 6}},
    {"Mermelada de guayaba", 0, 2.15, {5}},
    {"Vino tinto 750 ml", 0, 6.50, {5}},
    {"Ron añejo 700 ml", 0, 9.90, {5}},
    {"Servilletas", 0, 0.95, {6}},
    {"Bolsas de basura", 0, 1.20, {6}},
};

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Only the presence of the key counts; the stored value is not looked at.
bool seeded(Conn& db, const std::string& key) {
  auto row = db.prepare("SELECT value FROM settings WHERE key = ?");
  row.bind(1, key);
  return row.step();
}

// REPLACE overwrites the value of a key that is already there instead of failing on it.
void markSeeded(Conn& db, const std::string& key, const std::string& value) {
  db.prepare("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)")
      .bindAll(key, value)
      .run();
}

// The id is read on the same connection straight after the insert, because a further insert there
// would change what lastInsertId returns. The other insert helpers rely on the same order.
std::int64_t insertCompany(Conn& db, const std::string& nombre, std::int64_t now) {
  db.prepare("INSERT INTO companies (nombre, created_at) VALUES (?, ?)").bindAll(nombre, now).run();
  return db.lastInsertId();
}

// Takes the password in plain text and stores only its hash. An empty warehouseId stands for a
// user tied to no warehouse, as with both admins.
std::int64_t insertUser(Conn& db, std::int64_t companyId, const std::string& name,
                        const std::string& email, const std::string& password,
                        const std::string& rol, std::optional<std::int64_t> warehouseId,
                        std::int64_t now) {
  db.prepare(
        "INSERT INTO users (company_id, name, email, password_hash, rol, warehouse_id, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bindAll(companyId, name, email, hashPassword(password), rol, warehouseId, now)
      .run();
  return db.lastInsertId();
}

std::int64_t insertWarehouse(Conn& db, std::int64_t companyId, const std::string& nombre) {
  db.prepare("INSERT INTO warehouses (company_id, nombre, activo) VALUES (?, ?, 1)")
      .bindAll(companyId, nombre)
      .run();
  return db.lastInsertId();
}

std::int64_t insertUnit(Conn& db, std::int64_t companyId, const std::string& nombre,
                        double factor) {
  db.prepare("INSERT INTO units (company_id, nombre, factor) VALUES (?, ?, ?)")
      .bindAll(companyId, nombre, factor)
      .run();
  return db.lastInsertId();
}

// `price × times` in whole cents, worked out as the server charges: 70 % of 0.95 is 0.665, which
// is 0.67, where the doubles make 0.6649999999999999 and 0.66.
double centsOf(double price, double times) {
  return cents(Decimal::of(price) * Decimal::of(times));
}

// A demo product buys at 70 % of its sale price.
double purchasePrice(double venta) {
  return centsOf(venta, 0.7);
}

// Callers give only the sale price and the optional bulk price; the purchase price is derived
// here, so the demo and the benchmark products share the 70 % rule. A sale price of 1.20 buys at
// 0.84.
std::int64_t insertProduct(Conn& db, std::int64_t companyId, const std::string& nombre,
                           double venta, std::optional<double> bulk, std::int64_t now) {
  return insertProductRow(db, companyId, nombre, venta, purchasePrice(venta), bulk, now);
}

// OR IGNORE skips a link that would break a uniqueness constraint instead of failing the whole
// seed; Galletas saladas, for one, lists unit 5 twice.
void linkUnit(Conn& db, std::int64_t productId, std::int64_t unitId, bool isBase) {
  db.prepare("INSERT OR IGNORE INTO product_units (product_id, unit_id, is_base) VALUES (?, ?, ?)")
      .bindAll(productId, unitId, isBase ? 1 : 0)
      .run();
}

// This only updates, so it has no effect unless the product already has a stocks row for that
// warehouse. seedDemo calls it after setStock for the same pair.
void setMinimum(Conn& db, std::int64_t productId, std::int64_t warehouseId, double minimo) {
  db.prepare("UPDATE stocks SET minimo = ? WHERE product_id = ? AND warehouse_id = ?")
      .bindAll(minimo, productId, warehouseId)
      .run();
}

// productIndex is a position in kDemoProducts, not a database id, and cantidad is in the product's
// base unit.
struct DemoSale {
  std::int64_t productIndex;
  double cantidad;
};

// Each productIndex is used twice: in kDemoProducts for name and price, and in productIds for the
// row id. Both must therefore be in the same order, which seedDemo ensures by inserting the
// products in table order.
void insertSale(Conn& db, std::int64_t companyId, std::int64_t warehouseId, std::int64_t userId,
                std::int64_t fecha, const std::vector<std::int64_t>& productIds,
                const std::vector<DemoSale>& items) {
  // The sale row comes before its lines because they need its id, so the sums are worked out in a
  // first pass over the items.
  Decimal total, cost;
  for (const auto& item : items) {
    const auto& p = kDemoProducts[item.productIndex];
    // The total adds up line amounts already rounded to cents, so it equals the sum of the
    // subtotals written below. Three units at 0.95 add 2.85 to the total and, bought at 0.67 each,
    // 2.01 to the cost.
    total = total + Decimal::of(centsOf(p.precio, item.cantidad));
    cost = cost + Decimal::of(item.cantidad) * Decimal::of(purchasePrice(p.precio));
  }
  db.prepare(
        "INSERT INTO sales (company_id, warehouse_id, user_id, total, costo, fecha) "
        "VALUES (?, ?, ?, ?, ?, ?)")
      .bindAll(companyId, warehouseId, userId, cents(total), cents(cost), fecha)
      .run();
  const auto saleId = db.lastInsertId();
  for (const auto& item : items) {
    const auto& p = kDemoProducts[item.productIndex];
    // With no unit given, the line is in the base unit, which is why cantidad and cantidad_base
    // get the same number. Name and price are copied into the line.
    db.prepare(
          "INSERT INTO sale_items (sale_id, product_id, producto, unit_id, cantidad, "
          "cantidad_base, precio_venta_unit, subtotal) VALUES (?, ?, ?, NULL, ?, ?, ?, ?)")
        .bindAll(saleId, productIds[static_cast<std::size_t>(item.productIndex)], p.nombre,
                 item.cantidad, item.cantidad, p.precio, centsOf(p.precio, item.cantidad))
        .run();
  }
  // Runs once all the lines are in, since it is given nothing but the sale id.
  countSaleLines(db, saleId);
}

std::string credentialsLine(const char* role, const std::string& email,
                            const std::string& password) {
  return std::string("  ") + role + ": " + email + " / " + password + "\n";
}

}  // namespace

std::string seedDemo(Db& db) {
  // Held until the function returns, so the check for the marker and the writes that depend on it
  // cannot interleave with another holder of this mutex.
  std::lock_guard lock(db.writeMutex());
  auto lease = db.lease();
  Conn& conn = *lease;
  std::string report = "demo business \"Bodega La Habana\", sign in with:\n";
  // The report is complete before the marker is checked, so a later start prints the same sign-in
  // lines without writing anything.
  for (const auto& user : kDemoUsers)
    report += credentialsLine(user.rol, user.email, user.password);
  if (seeded(conn, "demo")) return report;

  Transaction tx(conn, true);
  const auto now = nowSeconds();
  // The fixed seed makes the draws repeat from one fresh database to the next with the same
  // standard library. All draws share this generator, so adding or moving one changes the values
  // that come after it.
  std::mt19937 random(20240507);
  const auto companyId = insertCompany(conn, "Bodega La Habana", now);

  std::vector<std::int64_t> warehouses;
  for (const char* nombre : kDemoWarehouses)
    warehouses.push_back(insertWarehouse(conn, companyId, nombre));
  std::vector<std::int64_t> units;
  for (const auto& unit : kDemoUnits)
    units.push_back(insertUnit(conn, companyId, unit.nombre, unit.factor));

  std::vector<std::int64_t> users;
  for (const auto& user : kDemoUsers) {
    std::optional<std::int64_t> warehouse;
    if (user.warehouseIndex >= 0)
      warehouse = warehouses[static_cast<std::size_t>(user.warehouseIndex)];
    // Accounts and products are dated 90 days back, so that they are older than the demo sales,
    // which reach back at most 59 days from today's date.
    users.push_back(insertUser(conn, companyId, user.name, user.email, user.password, user.rol,
                               warehouse, now - 90 * 86400));
  }

  std::vector<std::int64_t> products;
  std::uniform_int_distribution<int> stockDraw(0, 120);
  for (std::size_t i = 0; i < std::size(kDemoProducts); ++i) {
    const auto& p = kDemoProducts[i];
    std::optional<double> bulk;
    // Products with a pack unit get a bulk price of 90 %, rounded to cents: 1.20 becomes 1.08. For
    // the others bulk stays empty.
    if (!p.extraUnits.empty()) bulk = centsOf(p.precio, 0.9);
    const auto id = insertProduct(conn, companyId, p.nombre, p.precio, bulk, now - 90 * 86400);
    products.push_back(id);
    linkUnit(conn, id, units[static_cast<std::size_t>(p.baseUnit)], true);
    for (int extra : p.extraUnits)
      linkUnit(conn, id, units[static_cast<std::size_t>(extra)], false);
    // Each product gets stock in each warehouse. The draw ends at 120, so the minimum of 150 lies
    // above whatever was drawn, while the usual minimum of 10 is undercut only by a low draw.
    for (std::size_t w = 0; w < warehouses.size(); ++w) {
      setStock(conn, id, warehouses[w], stockDraw(random));
      // Every seventh product runs short in the first shop, so the alerts have something to show.
      const double minimo = i % 7 == 0 && w == 0 ? 150.0 : 10.0;
      setMinimum(conn, id, warehouses[w], minimo);
    }
  }

  std::uniform_int_distribution<int> dayDraw(0, 59), secondDraw(8 * 3600, 20 * 3600);
  // The distribution includes both of its ends, hence the minus one to stay inside the vector.
  std::uniform_int_distribution<int> productDraw(0, static_cast<int>(products.size()) - 1);
  // The seller range 0 to 2 covers the three entries of kDemoUsers and has to change along with
  // that table, since the draw indexes both it and users.
  std::uniform_int_distribution<int> lineDraw(1, 4), quantityDraw(1, 6), sellerDraw(0, 2);
  // Midnight UTC of the current day, got by cutting off the seconds since then.
  const std::int64_t today = now - now % 86400;
  for (int s = 0; s < 400; ++s) {
    const auto seller = static_cast<std::size_t>(sellerDraw(random));
    // The two sellers sell from their own warehouse; the admin, who has none, sells from the
    // third.
    const auto warehouse =
        kDemoUsers[seller].warehouseIndex >= 0
            ? warehouses[static_cast<std::size_t>(kDemoUsers[seller].warehouseIndex)]
            : warehouses[2];
    // A sale falls between 08:00 and 20:00 UTC on one of the last 60 days, today included.
    std::int64_t fecha = today - dayDraw(random) * 86400 + secondDraw(random);
    // Only a draw for today can lie ahead of now. At 10:00, a sale drawn for 15:00 today moves to
    // 15:00 yesterday, so no sale is dated in the future.
    if (fecha > now) fecha -= 86400;
    std::vector<DemoSale> items;
    // The number of lines, 1 to 4, is drawn once when the loop starts. Inside the braces the
    // product is drawn before the quantity, an order the language guarantees for such lists. The
    // same product may turn up on two lines.
    for (int l = lineDraw(random); l > 0; --l)
      items.push_back({productDraw(random), double(quantityDraw(random))});
    insertSale(conn, companyId, warehouse, users[seller], fecha, products, items);
  }

  // Six transfers by the admin leave the third warehouse for the first and second in turn. They
  // run from 5 units three days ago (t = 0) to 30 units eighteen days ago (t = 5).
  for (int t = 0; t < 6; ++t) {
    conn.prepare(
            "INSERT INTO transfers (company_id, product_id, from_warehouse_id, to_warehouse_id, "
            "cantidad_base, user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bindAll(companyId, products[static_cast<std::size_t>(productDraw(random))], warehouses[2],
                 warehouses[static_cast<std::size_t>(t % 2)], double(5 + t * 5), users[0],
                 now - (t + 1) * 3 * 86400)
        .run();
  }
  // Written in the same transaction as the data, so marker and demo rows are committed together.
  markSeeded(conn, "demo", std::to_string(companyId));
  tx.commit();
  return report;
}

// Can be run repeatedly: the business is reused and `count` further products are added each time.
// Their names start again at Producto 1, so names repeat across runs while ids and barcodes
// differ.
std::string seedProducts(Db& db, int count) {
  const std::string email = "bench@tarvik.local";
  const std::string password = "bench-password-1";
  std::lock_guard lock(db.writeMutex());
  auto lease = db.lease();
  Conn& conn = *lease;
  Transaction tx(conn, true);
  const auto now = nowSeconds();

  std::int64_t companyId = 0;
  std::vector<std::int64_t> warehouses;
  std::int64_t baseUnit = 0;
  std::vector<std::int64_t> packUnits;
  // The admin's email is what identifies the benchmark business. A deleted account does not count,
  // so a new business would be made in that case.
  auto existing =
      conn.prepare("SELECT company_id FROM users WHERE email = ? AND deleted_at IS NULL");
  existing.bind(1, email);
  if (existing.step()) {
    companyId = existing.integer(0);
  } else {
    companyId = insertCompany(conn, "Benchmark", now);
    for (const char* nombre : {"Bench A", "Bench B", "Bench C"})
      insertWarehouse(conn, companyId, nombre);
    insertUnit(conn, companyId, "unidad", 1);
    insertUnit(conn, companyId, "paquete 6", 6);
    insertUnit(conn, companyId, "caja 12", 12);
    insertUser(conn, companyId, "Bench Admin", email, password, "admin", std::nullopt, now);
  }
  {
    // A new and an existing business take the same path from here, with ids read back from the
    // tables. Ordering by id keeps the first warehouse the same in each run, which the low-stock
    // rule below depends on.
    auto rows = conn.prepare("SELECT id FROM warehouses WHERE company_id = ? ORDER BY id");
    rows.bind(1, companyId);
    while (rows.step()) warehouses.push_back(rows.integer(0));
    auto unitRows = conn.prepare("SELECT id, factor FROM units WHERE company_id = ? ORDER BY id");
    unitRows.bind(1, companyId);
    while (unitRows.step()) {
      // The unit with factor 1 becomes the base unit and the rest are pack units. The exact
      // comparison works because a double holds 1 exactly.
      if (unitRows.real(1) == 1.0)
        baseUnit = unitRows.integer(0);
      else
        packUnits.push_back(unitRows.integer(0));
    }
  }
  // Every row has a minimum; one product in fifty sits below it in the first warehouse, so that
  // the stock alerts have a long list to show while the stock itself stays ample for sales.
  for (int i = 0; i < count; ++i) {
    // Prices repeat every 50 products. For i = 3 the sale price is 1 + 3 × 0.25 = 1.75 and the
    // bulk price 0.9 + 3 × 0.2 = 1.50; at i = 49 they reach 13.25 and 10.70. The bulk price stays
    // below the sale price throughout.
    const Decimal step = Decimal::of(i % 50);
    const auto id = insertProduct(conn, companyId, "Producto " + std::to_string(i + 1),
                                  cents(Decimal::of(1) + step * Decimal::of(0.25)),
                                  cents(Decimal::of(0.9) + step * Decimal::of(0.2)), now);
    linkUnit(conn, id, baseUnit, true);
    for (auto unit : packUnits) linkUnit(conn, id, unit, false);
    // An in-store EAN-13 (prefix 20) for every product, as a till that scans them has.
    char digits[16];
    // Built from the row id, so the product must be inserted first. Id 42 gives 200000000042,
    // twelve digits, to which the check digit is appended.
    std::snprintf(digits, sizeof digits, "20%010lld", static_cast<long long>(id));
    conn.prepare("UPDATE products SET codigo_barras = ? WHERE id = ?")
        .bindAll(std::string(digits) + retailCheckDigit(digits), id)
        .run();
    for (auto warehouse : warehouses) {
      const bool belowMinimum = i % 50 == 0 && warehouse == warehouses.front();
      // The upsert sets both numbers whether or not a stocks row for this pair exists already. In
      // the first warehouse, products 0, 50, 100 and so on get a minimum of 2,000,000 against a
      // stock of 1,000,000.
      conn.prepare(
              "INSERT INTO stocks (product_id, warehouse_id, cantidad, minimo) VALUES (?, ?, ?, ?) "
              "ON CONFLICT(product_id, warehouse_id) DO UPDATE SET cantidad = excluded.cantidad, "
              "minimo = excluded.minimo")
          .bindAll(id, warehouse, 1000000.0, belowMinimum ? 2000000.0 : 10.0)
          .run();
    }
  }
  tx.commit();
  return "benchmark business: " + std::to_string(count) + " products added; sign in with:\n" +
         credentialsLine("admin", email, password);
}

std::string seedSales(Db& db, int count) {
  std::lock_guard lock(db.writeMutex());
  auto lease = db.lease();
  Conn& conn = *lease;
  Transaction tx(conn, true);
  auto admin = conn.prepare(
      "SELECT u.id, u.company_id FROM users u WHERE u.email = 'bench@tarvik.local' AND "
      "u.deleted_at IS NULL");
  // Stops before anything is inserted when the benchmark admin is not there.
  if (!admin.step()) throw std::runtime_error("--seed-sales needs --seed-products");
  const auto userId = admin.integer(0);
  const auto companyId = admin.integer(1);
  // Parallel lists: entry p of products, prices and purchasePrices describes the same product, so
  // each row must add to all three.
  std::vector<std::pair<std::int64_t, std::string>> products;
  std::vector<double> prices, purchasePrices;
  auto productRows = conn.prepare(
      "SELECT id, nombre, precio_venta, precio_compra FROM products WHERE company_id = ? "
      "ORDER BY id");
  productRows.bind(1, companyId);
  while (productRows.step()) {
    products.emplace_back(productRows.integer(0), productRows.text(1));
    prices.push_back(productRows.real(2));
    purchasePrices.push_back(productRows.real(3));
  }
  std::vector<std::int64_t> warehouses;
  auto warehouseRows = conn.prepare("SELECT id FROM warehouses WHERE company_id = ? ORDER BY id");
  warehouseRows.bind(1, companyId);
  while (warehouseRows.step()) warehouses.push_back(warehouseRows.integer(0));

  std::time_t now = std::time(nullptr);
  std::tm month{};
  localtime_r(&now, &month);
  month.tm_mday = 1;
  // In January this gives month -1, which mktime turns into December of the year before, writing
  // the corrected fields back into the struct.
  month.tm_mon -= 1;
  month.tm_hour = month.tm_min = month.tm_sec = 0;
  // Lets the library work out whether daylight saving applied on that date, as today's setting may
  // differ from that of the month's first day.
  month.tm_isdst = -1;
  const auto from = static_cast<std::int64_t>(std::mktime(&month));
  // Copied after mktime so that it starts from corrected fields. That call also filled in
  // tm_isdst, so it is reset before the next one.
  std::tm next = month;
  next.tm_mon += 1;
  next.tm_isdst = -1;
  // The first instant of the current month in local time, an exclusive end for the sale dates.
  const auto to = static_cast<std::int64_t>(std::mktime(&next));
  char day[16];
  // Must follow the mktime call on month: for a run in January 2025 it gives 2024-12-15, where the
  // uncorrected fields would not name a valid month.
  std::strftime(day, sizeof day, "%Y-%m-15", &month);

  for (int i = 0; i < count; ++i) {
    // Sales go round the products in id order, starting over after the last. Quantities cycle
    // through 1, 2 and 3.
    const auto p = static_cast<std::size_t>(i) % products.size();
    const double cantidad = 1 + i % 3;
    const double total = centsOf(prices[p], cantidad);
    // Multiplying before dividing keeps the spacing even. In a 30-day month with count 4, sale 3
    // falls 2592000 × 3 / 4 = 1944000 seconds in, or 22.5 days. Sale 0 lies on the first instant
    // and the last stays before `to`.
    const std::int64_t fecha = from + (to - from) * i / count;
    conn.prepare(
            "INSERT INTO sales (company_id, warehouse_id, user_id, total, costo, fecha) "
            "VALUES (?, ?, ?, ?, ?, ?)")
        .bindAll(companyId, warehouses[static_cast<std::size_t>(i) % warehouses.size()], userId,
                 total, centsOf(purchasePrices[p], cantidad), fecha)
        .run();
    const auto saleId = conn.lastInsertId();
    // The sale has one line, so its subtotal is the sale's total. As in insertSale, no unit means
    // the base unit.
    conn.prepare(
            "INSERT INTO sale_items (sale_id, product_id, producto, unit_id, cantidad, "
            "cantidad_base, precio_venta_unit, subtotal) VALUES (?, ?, ?, NULL, ?, ?, ?, ?)")
        .bindAll(saleId, products[p].first, products[p].second, cantidad, cantidad, prices[p],
                 total)
        .run();
    countSaleLines(conn, saleId);
  }
  tx.commit();
  return "benchmark sales: " + std::to_string(count) + " in the month of " + day + "\n";
}

}  // namespace tarvik::server
