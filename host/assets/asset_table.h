// The packaged front end: a table from request path to Brotli-compressed content, compiled into
// the executable by the generator. Requests never reach the disk: a path that is not in the table
// is answered with the page, so a reload on any route of the front end shows the application.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tarvik::host {

struct PackedAsset {
  std::string_view path;  // "/index.html", "/assets/index-3f2a.js"
  const unsigned char* data;
  std::size_t size;     // compressed
  std::size_t rawSize;  // decompressed
};

struct ServedAsset {
  std::string path;  // the table entry that answers
  std::string mime;
  std::string body;  // decompressed
  bool fallback = false;
};

// The page's content policy, also sent as a header by both transports.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; connect-src 'self' http: https: ws: wss:; img-src 'self' data: blob:; "
    "style-src 'self' 'unsafe-inline'; script-src 'self'";

std::string mimeFor(std::string_view path);

class AssetTable {
 public:
  using Diagnostic = std::function<void(const std::string& line)>;

  explicit AssetTable(std::span<const PackedAsset> entries) : entries_(entries) {}

  // The entry that answers `requestPath` by the lookup rules, or null when even the page is
  // missing (a broken build).
  const PackedAsset* resolve(std::string_view requestPath, bool* fallback = nullptr) const;
  // Resolves and decompresses; a missing path is reported through `diagnostic`. Returns false
  // only when the table has no page or an entry does not decompress.
  bool serve(std::string_view requestPath, ServedAsset& out, const Diagnostic& diagnostic) const;

  const PackedAsset* find(std::string_view path) const;
  std::span<const PackedAsset> entries() const { return entries_; }

 private:
  std::span<const PackedAsset> entries_;
};

// Decompresses one entry; false when the data is not valid Brotli of the recorded size.
bool decompress(const PackedAsset& asset, std::string& out);

// The diagnostic line for a path the table does not hold.
std::string missingAssetLine(std::string_view requestPath);

// The table compiled into this executable (generated from the front end's build output).
const AssetTable& packagedAssets();

}  // namespace tarvik::host
