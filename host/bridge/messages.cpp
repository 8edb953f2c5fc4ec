#include "host/bridge/messages.h"

namespace tarvik::host {

std::string safeDump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string replyText(const Outcome& outcome) {
  Json reply{{"ok", outcome.ok}};
  reply[outcome.ok ? "result" : "error"] = outcome.value;
  return safeDump(reply);
}

std::string eventScript(const std::string& name, const Json& payload) {
  return "window.dispatchEvent(new CustomEvent(\"tarvik:event\", {detail: " +
         safeDump(Json{{"name", name}, {"payload", payload}}) + "}));";
}

std::string sseFrame(const std::string& name, const Json& payload) {
  std::string field;
  for (char c : name) {
    if (c != '\n' && c != '\r') field += c;
  }
  // JSON text has no raw line breaks, so the payload always fits one data line.
  return "event: " + field + "\ndata: " + safeDump(payload) + "\n\n";
}

}  // namespace tarvik::host
