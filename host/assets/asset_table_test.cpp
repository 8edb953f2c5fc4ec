/*
 * Tests lookup, serving, media types and packing. Lookup and serving run on a small fixture table,
 * damaged and incomplete tables are built in place, and the round trip compares both the fixture
 * and the packaged front end with the files on disk. Expected bodies are read from those same
 * files, so changing their content needs no change here, but renaming them does.
 */
#include "host/assets/asset_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace tarvik::host {
// Declared outside the anonymous namespace to keep external linkage; inside it, the name would
// mean a different function, local to this translation unit.
const AssetTable& fixtureAssets();

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  // Binary mode keeps line endings as stored, which the byte comparisons depend on. A file that
  // cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct LookupCase {
  const char* request;
  const char* served;
  bool fallback;
};

TEST(AssetLookup, FollowsTheLookupRulesAndFallsBackToThePage) {
  // "/about.html/" loses its slash and matches directly, whereas "/guide//" keeps one slash, so
  // its candidates are "/guide/", "/guide/.html" and "/guide//index.html", and none of them
  // exists.
  const LookupCase cases[] = {
      {"/", "/index.html", false},
      {"", "/index.html", false},
      {"/index.html", "/index.html", false},
      {"/index", "/index.html", false},
      {"/about", "/about.html", false},
      {"/about/", "/about.html", false},
      {"/about.html/", "/about.html", false},
      {"/guide", "/guide/index.html", false},
      {"/guide/", "/guide/index.html", false},
      {"/assets/index-f1x7u2e.js", "/assets/index-f1x7u2e.js", false},
      {"/assets/index-f1x7u2e.css", "/assets/index-f1x7u2e.css", false},
      // Routes of the front end: a reload on them must show the application again.
      {"/products/12", "/index.html", true},
      {"/products/12/edit/", "/index.html", true},
      {"/erp/sales/orders", "/index.html", true},
      // Only one trailing slash is removed, and nothing else about the path is rewritten.
      {"/guide//", "/index.html", true},
      {"/assets/../index.html", "/index.html", true},
      {"/ASSETS/index-f1x7u2e.js", "/index.html", true},
      {"/about.html.html", "/index.html", true},
      // Nothing outside the table, however spelled, is ever looked for on the disk.
      {"/../../etc/passwd", "/index.html", true},
      {"/%2e%2e/%2e%2e/etc/passwd", "/index.html", true},
      {"/..%2f..%2fetc%2fpasswd", "/index.html", true},
      {"/etc/passwd", "/index.html", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    bool fallback = false;
    const PackedAsset* hit = fixtureAssets().resolve(c.request, &fallback);
    // Must stop the test here, because the next line dereferences hit.
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->path, c.served);
    EXPECT_EQ(fallback, c.fallback);
  }
}

TEST(AssetLookup, ServesDecompressedContentAndNamesOnlyMissingPaths) {
  const std::string page = readFile(fs::path(TARVIK_FIXTURE_ROOT) / "index.html");
  struct Case {
    const char* request;
    std::string body;
    const char* mime;
    // The exact lines expected, so a path that is found must report nothing and a missing one
    // exactly once.
    std::vector<std::string> diagnostics;
  };
  const Case cases[] = {
      {"/", page, "text/html; charset=utf-8", {}},
      {"/assets/index-f1x7u2e.js",
       readFile(fs::path(TARVIK_FIXTURE_ROOT) / "assets/index-f1x7u2e.js"),
       "text/javascript; charset=utf-8",
       {}},
      {"/products/7", page, "text/html; charset=utf-8", {missingAssetLine("/products/7")}},
      {"/%2e%2e/secret", page, "text/html; charset=utf-8", {missingAssetLine("/%2e%2e/secret")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    std::vector<std::string> diagnostics;
    ServedAsset served;
    // The request is passed on undecoded, so "/%2e%2e/secret" must appear in the diagnostic as it
    // was sent.
    ASSERT_TRUE(fixtureAssets().serve(
        c.request, served, [&](const std::string& line) { diagnostics.push_back(line); }));
    EXPECT_EQ(served.body, c.body);
    EXPECT_EQ(served.mime, c.mime);
    EXPECT_EQ(diagnostics, c.diagnostics);
  }
  // The cases above build their expectation with missingAssetLine() itself; this checks separately
  // that the line names the path.
  EXPECT_NE(missingAssetLine("/products/7").find("/products/7"), std::string::npos);
}

TEST(AssetLookup, TableWithoutPageOrWithDamagedDataServesNothing) {
  const unsigned char garbage[] = {0x1b, 0xff, 0x00, 0x42};
  // "/" finds this entry, but four bytes that do not decode to the recorded 100 make decompress()
  // fail and clear the body.
  const PackedAsset damaged[] = {{"/index.html", garbage, sizeof garbage, 100}};
  // Here the lookup already fails: no candidate matches and the fallback finds no page, so the
  // data is never decoded.
  const PackedAsset pageless[] = {{"/app.js", garbage, sizeof garbage, 100}};
  for (const auto& entries :
       {std::span<const PackedAsset>(damaged), std::span<const PackedAsset>(pageless)}) {
    ServedAsset served;
    // A null diagnostic is part of the test, since the table without a page takes the fallback
    // path and must not call it.
    EXPECT_FALSE(AssetTable(entries).serve("/", served, nullptr));
    EXPECT_TRUE(served.body.empty());
  }
}

TEST(AssetMime, ModulesAndStylesCarryTypesTheViewAccepts) {
  // The last two rows have no known suffix: "/README" has no dot at all, and "/assets/js" only
  // ends in the letters.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-9ab.js", "text/javascript; charset=utf-8"},
      {"/assets/chunk.mjs", "text/javascript; charset=utf-8"},
      {"/assets/index-9ab.css", "text/css; charset=utf-8"},
      {"/favicon.svg", "image/svg+xml"},
      {"/assets/inter.woff2", "font/woff2"},
      {"/manifest.json", "application/json"},
      {"/assets/logo.png", "image/png"},
      {"/README", "application/octet-stream"},
      {"/assets/js", "application/octet-stream"},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(mimeFor(path), mime) << path;
}

// Every file the build packed comes back byte for byte, and the table holds nothing else.
void expectRoundTrip(const AssetTable& table, const fs::path& root) {
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Directories are visited too but have no entry in the table, so they must not be counted.
    if (!entry.is_regular_file()) continue;
    ++files;
    // generic_string() gives forward slashes on every platform, as the table's paths have.
    const std::string path = "/" + fs::relative(entry.path(), root).generic_string();
    SCOPED_TRACE(path);
    const PackedAsset* asset = table.find(path);
    ASSERT_NE(asset, nullptr);
    std::string body;
    ASSERT_TRUE(decompress(*asset, body));
    EXPECT_EQ(body, readFile(entry.path()));
    // The margin leaves room for files that Brotli cannot shrink, such as an empty one, whose
    // stream still takes at least a byte.
    EXPECT_LE(asset->size, asset->rawSize + 8) << "stored larger than it is";
  }
  // Each file was found under its own path, so equal counts mean that the table has no further
  // entries.
  EXPECT_EQ(table.entries().size(), files);
}

TEST(AssetTableRoundTrip, PackagedFrontEndMatchesItsBuildOutput) {
  expectRoundTrip(packagedAssets(), TARVIK_UI_ROOT);
}

TEST(AssetTableRoundTrip, FixtureMatchesItsFiles) {
  expectRoundTrip(fixtureAssets(), TARVIK_FIXTURE_ROOT);
}

}  // namespace
}  // namespace tarvik::host
