#include <algorithm>

#include "server/db.h"

namespace tarvik::server {

namespace {

// Each entry upgrades the schema by one version; entries are never edited once released.
const char* const kMigrations[] = {
    R"sql(
CREATE TABLE companies (
  id INTEGER PRIMARY KEY,
  nombre TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  name TEXT NOT NULL,
  email TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  rol TEXT NOT NULL,
  warehouse_id INTEGER,
  created_at INTEGER NOT NULL,
  deleted_at INTEGER
);
CREATE UNIQUE INDEX users_email ON users(email) WHERE deleted_at IS NULL;
CREATE INDEX users_company ON users(company_id);
CREATE TABLE tokens (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  created_at INTEGER NOT NULL
);
CREATE TABLE units (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  nombre TEXT NOT NULL,
  factor REAL NOT NULL
);
CREATE INDEX units_company ON units(company_id);
CREATE TABLE warehouses (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  nombre TEXT NOT NULL,
  activo INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX warehouses_company ON warehouses(company_id);
CREATE TABLE products (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  nombre TEXT NOT NULL,
  precio_venta REAL NOT NULL,
  precio_compra REAL NOT NULL DEFAULT 0,
  precio_por_cantidad REAL,
  created_at INTEGER NOT NULL
);
CREATE INDEX products_company ON products(company_id, id);
CREATE TABLE product_units (
  id INTEGER PRIMARY KEY,
  product_id INTEGER NOT NULL REFERENCES products(id),
  unit_id INTEGER NOT NULL REFERENCES units(id),
  is_base INTEGER NOT NULL DEFAULT 0,
  UNIQUE(product_id, unit_id)
);
CREATE TABLE stocks (
  product_id INTEGER NOT NULL REFERENCES products(id),
  warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
  cantidad REAL NOT NULL DEFAULT 0,
  minimo REAL,
  PRIMARY KEY (product_id, warehouse_id)
);
CREATE INDEX stocks_warehouse ON stocks(warehouse_id);
CREATE TABLE sales (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
  user_id INTEGER NOT NULL REFERENCES users(id),
  total REAL NOT NULL,
  costo REAL NOT NULL,
  fecha INTEGER NOT NULL
);
CREATE INDEX sales_company_fecha ON sales(company_id, fecha);
CREATE TABLE sale_items (
  id INTEGER PRIMARY KEY,
  sale_id INTEGER NOT NULL REFERENCES sales(id),
  product_id INTEGER NOT NULL REFERENCES products(id),
  producto TEXT NOT NULL,
  unit_id INTEGER,
  cantidad REAL NOT NULL,
  cantidad_base REAL NOT NULL,
  precio_venta_unit REAL NOT NULL,
  subtotal REAL NOT NULL
);
CREATE INDEX sale_items_sale ON sale_items(sale_id);
CREATE TABLE transfers (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  product_id INTEGER NOT NULL REFERENCES products(id),
  from_warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
  to_warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
  cantidad_base REAL NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users(id),
  created_at INTEGER NOT NULL
);
CREATE INDEX transfers_company ON transfers(company_id, id);
CREATE TABLE idempotency (
  company_id INTEGER NOT NULL,
  idempotency_key TEXT NOT NULL,
  fingerprint TEXT NOT NULL,
  status INTEGER NOT NULL,
  body TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (company_id, idempotency_key)
);
CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql",
    // Products are never deleted, so a product's position within its business never changes:
    // numbering them lets a page be found by position through an index, and the count be read
    // from the last number, instead of stepping over every earlier row.
    R"sql(
ALTER TABLE products ADD COLUMN company_seq INTEGER;
UPDATE products SET company_seq = numbered.seq
  FROM (SELECT id, row_number() OVER (PARTITION BY company_id ORDER BY id) AS seq FROM products)
  AS numbered
  WHERE numbered.id = products.id;
CREATE UNIQUE INDEX products_company_seq ON products(company_id, company_seq);
)sql",
    // A key belongs to the user who sent it, so that a stored answer is only ever given back to
    // them. Keys kept before have user 0 and still answer anyone of their business, so a write
    // queued before the upgrade is not applied twice.
    R"sql(
CREATE TABLE idempotency_by_user (
  company_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL,
  idempotency_key TEXT NOT NULL,
  fingerprint TEXT NOT NULL,
  status INTEGER NOT NULL,
  body TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (company_id, user_id, idempotency_key)
);
INSERT INTO idempotency_by_user
  SELECT company_id, 0, idempotency_key, fingerprint, status, body, created_at FROM idempotency;
DROP TABLE idempotency;
ALTER TABLE idempotency_by_user RENAME TO idempotency;
)sql",
    // The quantity to order when a product runs short in a warehouse.
    R"sql(
ALTER TABLE stocks ADD COLUMN reposicion REAL;
)sql",
    // Tokens expire after a time unused; the ones issued before count as used when issued.
    R"sql(
ALTER TABLE tokens ADD COLUMN last_used_at INTEGER NOT NULL DEFAULT 0;
UPDATE tokens SET last_used_at = created_at;
)sql",
    // Sales reports read totals kept per local hour (and per product per local day) instead of
    // every sale of the period. Triggers keep them with every sale, whoever inserts it.
    R"sql(
CREATE TABLE sales_by_hour (
  company_id INTEGER NOT NULL,
  dia TEXT NOT NULL,
  hora INTEGER NOT NULL,
  warehouse_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL,
  ingresos REAL NOT NULL,
  costo REAL NOT NULL,
  unidades REAL NOT NULL,
  ventas INTEGER NOT NULL,
  PRIMARY KEY (company_id, dia, hora, warehouse_id, user_id)
) WITHOUT ROWID;
CREATE TABLE products_by_day (
  company_id INTEGER NOT NULL,
  dia TEXT NOT NULL,
  warehouse_id INTEGER NOT NULL,
  product_id INTEGER NOT NULL,
  ingresos REAL NOT NULL,
  unidades REAL NOT NULL,
  PRIMARY KEY (company_id, dia, warehouse_id, product_id)
) WITHOUT ROWID;
INSERT INTO sales_by_hour
  SELECT s.company_id, strftime('%Y-%m-%d', s.fecha, 'unixepoch', 'localtime'), CAST(strftime('%H', s.fecha, 'unixepoch', 'localtime') AS INTEGER), s.warehouse_id, s.user_id, SUM(s.total), SUM(s.costo),
         SUM(COALESCE(u.unidades, 0)), COUNT(*)
  FROM sales s LEFT JOIN (SELECT sale_id, SUM(cantidad_base) AS unidades FROM sale_items
                          GROUP BY sale_id) u ON u.sale_id = s.id
  GROUP BY 1, 2, 3, 4, 5;
INSERT INTO products_by_day
  SELECT s.company_id, strftime('%Y-%m-%d', s.fecha, 'unixepoch', 'localtime'), s.warehouse_id, si.product_id, SUM(si.subtotal),
         SUM(si.cantidad_base)
  FROM sale_items si JOIN sales s ON s.id = si.sale_id
  GROUP BY 1, 2, 3, 4;
CREATE TRIGGER sales_kept_totals AFTER INSERT ON sales BEGIN
  INSERT INTO sales_by_hour VALUES (NEW.company_id, strftime('%Y-%m-%d', NEW.fecha, 'unixepoch', 'localtime'), CAST(strftime('%H', NEW.fecha, 'unixepoch', 'localtime') AS INTEGER), NEW.warehouse_id,
                                    NEW.user_id, NEW.total, NEW.costo, 0, 1)
  ON CONFLICT DO UPDATE SET ingresos = ingresos + excluded.ingresos,
                            costo = costo + excluded.costo, ventas = ventas + 1;
END;
CREATE TRIGGER sale_items_kept_totals AFTER INSERT ON sale_items BEGIN
  UPDATE sales_by_hour SET unidades = unidades + NEW.cantidad_base
  WHERE (company_id, dia, hora, warehouse_id, user_id) =
        (SELECT company_id, strftime('%Y-%m-%d', s.fecha, 'unixepoch', 'localtime'), CAST(strftime('%H', s.fecha, 'unixepoch', 'localtime') AS INTEGER), warehouse_id, user_id FROM sales s
         WHERE s.id = NEW.sale_id);
  INSERT INTO products_by_day
    SELECT company_id, strftime('%Y-%m-%d', s.fecha, 'unixepoch', 'localtime'), warehouse_id, NEW.product_id, NEW.subtotal, NEW.cantidad_base
    FROM sales s WHERE s.id = NEW.sale_id
  ON CONFLICT DO UPDATE SET ingresos = ingresos + excluded.ingresos,
                            unidades = unidades + excluded.unidades;
END;
)sql",
    // Every page of the sales list gives the total number of sales. Counted on each request, a
    // long history cost more than the page itself; the count per warehouse is kept instead, and
    // a seller's page is found through an index of their warehouse's sales.
    R"sql(
CREATE TABLE sales_per_warehouse (
  company_id INTEGER NOT NULL,
  warehouse_id INTEGER NOT NULL,
  ventas INTEGER NOT NULL,
  PRIMARY KEY (company_id, warehouse_id)
) WITHOUT ROWID;
INSERT INTO sales_per_warehouse SELECT company_id, warehouse_id, COUNT(*) FROM sales GROUP BY 1, 2;
CREATE TRIGGER sales_kept_count AFTER INSERT ON sales BEGIN
  INSERT INTO sales_per_warehouse VALUES (NEW.company_id, NEW.warehouse_id, 1)
  ON CONFLICT DO UPDATE SET ventas = ventas + 1;
END;
CREATE INDEX sales_warehouse_fecha ON sales(company_id, warehouse_id, fecha);
)sql",
    // The inventory metrics list the stock below its minimum: a handful of rows among every
    // product's stock, found through an index of only those.
    R"sql(
CREATE INDEX stocks_below_minimum ON stocks(product_id)
  WHERE minimo IS NOT NULL AND cantidad < minimo;
)sql",
    // A sale's lines are counted into the kept totals once per sale (countSaleLines), not by a
    // trigger on each line: a sale of a thousand lines ran the trigger's lookups and local-time
    // conversions a thousand times while holding the one writer.
    R"sql(
DROP TRIGGER sale_items_kept_totals;
)sql",
    // A product's barcode, as a scanner reads it: one product per code within a business, and
    // the till finds the product by it.
    R"sql(
ALTER TABLE products ADD COLUMN codigo_barras TEXT;
CREATE UNIQUE INDEX products_codigo_barras ON products(company_id, codigo_barras)
  WHERE codigo_barras IS NOT NULL;
)sql",
};

}  // namespace

void migrate(Conn& conn, std::size_t version) {
  Transaction tx(conn, true);
  std::size_t current = 0;
  {
    auto row = conn.prepare("PRAGMA user_version");
    row.step();
    current = static_cast<std::size_t>(row.integer(0));
  }
  const std::size_t target = std::min(version, std::size(kMigrations));
  for (std::size_t v = current; v < target; ++v) conn.exec(kMigrations[v]);
  if (target > current) conn.exec("PRAGMA user_version = " + std::to_string(target));
  tx.commit();
}

}  // namespace tarvik::server
