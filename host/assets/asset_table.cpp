/*
 * Answers a request path from an in-memory table of Brotli data. serve() lets resolve() choose the
 * entry, falling back to the page when no candidate matches, then unpacks it and takes the type
 * from the entry chosen. Paths are compared byte for byte, with no decoding or normalising beyond
 * one trailing slash.
 */
#include "host/assets/asset_table.h"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace tarvik::host {
namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string_view withoutTrailingSlash(std::string_view path) {
  if (endsWith(path, "/")) path.remove_suffix(1);
  return path;
}

}  // namespace

std::string mimeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  }};
  for (const auto& [suffix, type] : kTypes) {
    // The dot is part of each suffix, so "/assets/js" gets no script type and "chunk.mjs" does not
    // match ".js".
    if (endsWith(path, suffix)) return std::string(type);
  }
  return "application/octet-stream";
}

const PackedAsset* AssetTable::find(std::string_view path) const {
  for (const auto& entry : entries_) {
    // The pointer leads into the array behind the span and is valid only as long as that array.
    if (entry.path == path) return &entry;
  }
  return nullptr;
}

const PackedAsset* AssetTable::resolve(std::string_view requestPath, bool* fallback) const {
  const std::string_view path = withoutTrailingSlash(requestPath);
  // The order decides which entry wins: "/guide/" tries "/guide", "/guide.html", then
  // "/guide/index.html". "/" becomes an empty string, and its third candidate is the page, so it
  // does not count as a fallback.
  const std::string candidates[] = {std::string(path), std::string(path) + ".html",
                                    std::string(path) + "/index.html"};
  if (fallback) *fallback = false;
  for (const auto& candidate : candidates) {
    if (const auto* hit = find(candidate)) return hit;
  }
  if (fallback) *fallback = true;
  return find("/index.html");
}

bool AssetTable::serve(std::string_view requestPath, ServedAsset& out,
                       const Diagnostic& diagnostic) const {
  bool fallback = false;
  const PackedAsset* asset = resolve(requestPath, &fallback);
  // Reported before the entry is checked, so a table without a page still produces the line.
  if (fallback && diagnostic) diagnostic(missingAssetLine(requestPath));
  if (!asset || !decompress(*asset, out.body)) return false;
  out.path = std::string(asset->path);
  // The type follows the entry, not the request: "/products/7" is answered with the page and must
  // be sent as HTML.
  out.mime = mimeFor(asset->path);
  out.fallback = fallback;
  return true;
}

bool decompress(const PackedAsset& asset, std::string& out) {
  out.resize(asset.rawSize);
  // Goes in as the room available and comes back as the number of bytes produced. Content longer
  // than rawSize makes the decoder fail, and shorter content is caught by the comparison below.
  std::size_t written = asset.rawSize;
  const auto result = BrotliDecoderDecompress(asset.size, asset.data, &written,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || written != asset.rawSize) {
    out.clear();
    return false;
  }
  return true;
}

std::string missingAssetLine(std::string_view requestPath) {
  return "tarvik-wms: asset not found: " + std::string(requestPath) + " (serving /index.html)";
}

}  // namespace tarvik::host
