/*
 * Pins the texts that replies, window scripts and event-stream frames take, including for broken
 * UTF-8 and for input that tries to break out of its frame.
 */
#include "host/bridge/messages.h"

#include <gtest/gtest.h>

namespace tarvik::host {
namespace {

TEST(BridgeMessages, RepliesCarryResultOrError) {
  EXPECT_EQ(Json::parse(replyText(Outcome::success(Json{{"name", "Tarvik WMS"}}))),
            (Json{{"ok", true}, {"result", {{"name", "Tarvik WMS"}}}}));
  // A null result must still appear under its key.
  EXPECT_EQ(Json::parse(replyText(Outcome::success(nullptr))),
            (Json{{"ok", true}, {"result", nullptr}}));
  EXPECT_EQ(Json::parse(replyText(Outcome::failure(errorObject("Sin conexión")))),
            (Json{{"ok", false}, {"error", {{"name", "Error"}, {"message", "Sin conexión"}}}}));
}

TEST(BridgeMessages, InvalidTextNeverThrows) {
  // 0xC3 opens a two-byte character whose second byte is missing; a plain dump() would throw on
  // it.
  const Json broken = std::string("caf\xc3");
  EXPECT_NO_THROW(replyText(Outcome::success(broken)));
  EXPECT_NO_THROW(eventScript("sync", broken));
  EXPECT_NO_THROW(sseFrame("sync", broken));
}

TEST(BridgeMessages, EventScriptDispatchesOneCustomEvent) {
  EXPECT_EQ(eventScript("online", Json{{"online", true}}),
            "window.dispatchEvent(new CustomEvent(\"tarvik:event\", {detail: "
            "{\"name\":\"online\",\"payload\":{\"online\":true}}}));");
  // Quotes and script-closing text inside the payload stay inside the JSON string.
  const std::string script = eventScript("session", Json{{"name", "\"); alert(1); //</script>"}});
  // The raw string includes the backslash, so this finds the quote only in its escaped form.
  EXPECT_NE(script.find(R"(\"); alert(1); //</script>)"), std::string::npos);
}

TEST(BridgeMessages, ServerSentFrameStaysOneEvent) {
  // Json sorts its keys, hence pending before status.
  EXPECT_EQ(sseFrame("sync", Json{{"status", "idle"}, {"pending", 0}}),
            "event: sync\ndata: {\"pending\":0,\"status\":\"idle\"}\n\n");
  // The name loses its line breaks, while the payload's becomes a backslash and an n.
  EXPECT_EQ(sseFrame("a\nb\r", Json{{"text", "line\nbreak"}}),
            "event: ab\ndata: {\"text\":\"line\\nbreak\"}\n\n");
}

}  // namespace
}  // namespace tarvik::host
