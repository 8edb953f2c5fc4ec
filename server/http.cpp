/*
 * Builds JSON answers, finds the route for a request and turns request text into ids, page numbers
 * and search patterns. `Router::add` and `Router::match` cut paths with the same `splitPath`, so
 * pattern and request compare segment by segment. Numbers from path and page query go through
 * `parseId`: malformed text means no match in a path, and the fallback in a page query. Both page
 * answers take their `meta` from `pageMeta`.
 */
#include "server/http.h"

#include <cstdio>
#include <ctime>

#include "text/fold.h"

namespace tarvik::server {

namespace {

constexpr std::int64_t kMaxPerPage = 500;
constexpr std::int64_t kMaxPage = 1000000000;  // keeps page * per_page far from overflow

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Empty segments are dropped, so "/products//7/" and "/products/7" split alike.
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::optional<std::int64_t> parseId(const std::string& text) {
  // Eighteen digits stay below the 64-bit limit of about 9.2e18, so the loop cannot overflow.
  // Signs are refused, and 0 is accepted.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::int64_t positiveOr(const std::optional<std::string>& text, std::int64_t fallback) {
  if (!text) return fallback;
  auto value = parseId(*text);
  return value && *value > 0 ? *value : fallback;
}

}  // namespace

Answer ok(json data) {
  return {200, json{{"data", std::move(data)}}};
}
Answer created(json data) {
  return {201, json{{"data", std::move(data)}}};
}
Answer noContent() {
  return {204, nullptr};
}
Answer failure(int status, const std::string& message) {
  return {status, json{{"message", message}}};
}
Answer unauthenticated() {
  return failure(401, "Unauthenticated.");
}
Answer forbidden() {
  return failure(403, "This action is unauthorized.");
}
Answer notFound() {
  return failure(404, "Not Found");
}
Answer invalidField(const std::string& field, const std::string& message) {
  // `{message}` becomes an array of one, giving {"errors": {field: [message]}}.
  return {422, json{{"message", message}, {"errors", {{field, {message}}}}}};
}

Answer tooManyAttempts(std::int64_t retryAfterSeconds) {
  Answer answer = failure(429, "Too Many Attempts.");
  answer.headers.emplace_back("Retry-After", std::to_string(retryAfterSeconds));
  return answer;
}

std::optional<std::string> Ctx::query(const std::string& name) const {
  if (!req.has_param(name)) return std::nullopt;
  return req.get_param_value(name);
}

void Router::add(const std::string& method, const std::string& pattern, Access access,
                 Handler handler, Prepare prepare) {
  Route route{method, {}, access, std::move(handler), std::move(prepare)};
  for (auto& part : splitPath(pattern)) {
    // The name inside the braces is dropped: handlers get the numbers by position, not by name.
    route.segments.push_back(part.front() == '{' ? "{}" : part);
  }
  routes_.push_back(std::move(route));
}

const Route* Router::match(const std::string& method, const std::string& path,
                           std::vector<std::int64_t>& params, bool& pathKnown) const {
  const auto parts = splitPath(path);
  pathKnown = false;
  // Routes are tried in the order they were added. A path that fits under another method sets
  // `pathKnown` and the search goes on; `params` is written only on a full match. The pointer
  // returned points into `routes_`, so a later `add` can invalidate it.
  for (const auto& route : routes_) {
    if (route.segments.size() != parts.size()) continue;
    std::vector<std::int64_t> found;
    bool same = true;
    for (std::size_t i = 0; i < parts.size() && same; ++i) {
      if (route.segments[i] == "{}") {
        auto id = parseId(parts[i]);
        if (id) found.push_back(*id);
        same = id.has_value();
      } else {
        same = route.segments[i] == parts[i];
      }
    }
    if (!same) continue;
    pathKnown = true;
    if (route.method == method) {
      params = std::move(found);
      return &route;
    }
  }
  return nullptr;
}

std::string isoTime(std::int64_t epochSeconds) {
  std::time_t t = static_cast<std::time_t>(epochSeconds);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  // The offset's size is taken without its sign, which is printed on its own: -12600 seconds
  // become 210 minutes, "-03:30".
  const int offset = static_cast<int>(std::labs(local.tm_gmtoff) / 60) % (24 * 60);
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", local.tm_gmtoff < 0 ? '-' : '+', offset / 60,
                offset % 60);
  return std::string(buf) + zone;
}

PageQuery pageQuery(const Ctx& ctx, std::int64_t defaultPerPage) {
  PageQuery page;
  page.page = std::min(positiveOr(ctx.query("page"), 1), kMaxPage);
  page.perPage = std::min(positiveOr(ctx.query("per_page"), defaultPerPage), kMaxPerPage);
  return page;
}

namespace {

json pageMeta(const PageQuery& page, std::int64_t count, std::int64_t total) {
  // Rounds up, so 51 rows at 25 a page make 75 / 25 = 3 pages; an empty list still has page 1.
  const std::int64_t lastPage =
      std::max<std::int64_t>(1, (total + page.perPage - 1) / page.perPage);
  return {{"current_page", page.page},
          {"last_page", lastPage},
          {"per_page", page.perPage},
          {"total", total},
          {"from", count ? json(page.offset() + 1) : json(nullptr)},
          {"to", count ? json(page.offset() + count) : json(nullptr)}};
}

}  // namespace

json pageAnswerBody(json data, const PageQuery& page, std::int64_t total) {
  // `meta` comes first, because `data` is moved away on the next line and its size would be lost.
  json meta = pageMeta(page, static_cast<std::int64_t>(data.size()), total);
  return json{{"data", std::move(data)}, {"meta", std::move(meta)}};
}

std::string pageAnswerText(const std::string& data, std::int64_t count, const PageQuery& page,
                           std::int64_t total) {
  // `data` is pasted in unparsed, so it must already be valid JSON, and `count` must agree with
  // it.
  return "{\"data\":" + data + ",\"meta\":" + pageMeta(page, count, total).dump() + "}";
}

bool nestedDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string
      // and expose the brackets inside it to the count.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::string searchPattern(const std::string& text) {
  std::string pattern = "%";
  for (char c : foldForSearch(text)) {
    // Wildcards and the escape character itself are escaped after folding, so a typed % matches a
    // percent sign rather than any text.
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

}  // namespace tarvik::server
