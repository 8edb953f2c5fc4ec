// The real window under a virtual X server: size rules, the packaged page, the command channel,
// events, the locked-down view, the colour scheme and the ticket's paper. Saves a screenshot next
// to the test binary.
#include "host/window/gtk_app_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "host/window/desktop_font.h"

namespace tarvik::host {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Turns the GTK loop until `done` holds or the time is up.
template <typename Predicate>
bool pumpUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  // Taken from a steady clock, so a change of the system time neither shortens nor stretches the
  // wait.
  const auto deadline = Clock::now() + limit;
  // The condition is tested before the clock, so one that already holds succeeds whatever the
  // limit.
  while (!done()) {
    if (Clock::now() > deadline) return false;
    // The iteration does not block, so the deadline is checked even when no event arrives. The 2
    // ms sleep comes only after a turn that dispatched nothing: a burst of events runs without
    // delay and an idle wait does not spin the CPU.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

// Uses a condition that never holds, so pumpUntil runs for its full limit and its result is always
// false and ignored. It is for giving something time to happen, or to prove that it does not,
// while the loop keeps dispatching.
void pumpFor(std::chrono::milliseconds span) {
  pumpUntil([] { return false; }, span);
}

// Runs `body` as an async function in the page and returns its result as JSON text.
std::string callJs(WebKitWebView* view, const std::string& body) {
  // Filled in by the completion callback, which is dispatched by the pumping below. `done` is set
  // last, once `value` holds the result.
  struct Pending {
    bool done = false;
    std::string value;
  } pending;
  // The text is a function body: it needs its own `return`, may use `await`, and a promise it
  // returns is settled before the callback runs. The null world name selects the page's own script
  // world, so the body sees the page's globals and message handlers.
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          // A string comes back with its JSON quotes, so `return 'a'` gives "a" with the quotes
          // included. A body that returns nothing has no JSON form, and the null pointer becomes
          // the bare word undefined.
          gchar* json = jsc_value_to_json(value, 0);
          p->value = json ? json : "undefined";
          g_free(json);
          g_object_unref(value);
        } else {
          // A thrown exception or a rejected promise ends here. The text is not valid JSON, so a
          // test that compares or parses it fails instead of taking it for a result.
          p->value = std::string("error: ") + error->message;
          g_error_free(error);
        }
        p->done = true;
      },
      &pending);
  EXPECT_TRUE(pumpUntil([&] { return pending.done; })) << body;
  return pending.value;
}

// One core, one window and one loaded page serve the whole suite, so what a test changes is still
// there for the next. Tests therefore put back what later ones rely on, such as the window's size
// and the light theme.
class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps two runs of this binary on one machine out of each other's directory.
    configDir_ = fs::temp_directory_path() / ("tarvik-window-" + std::to_string(::getpid()));
    CoreOptions options;
    options.configDir = configDir_;
    core_ = new Core(options);
    window_ = new GtkAppWindow(assembleContext(LaunchOptions{}, packagedAssets()), *core_);
    // The sink reads the static `window_` at each call, so it is set only once the window exists.
    core_->setEventSink(
        [](const std::string& name, const Json& payload) { window_->deliverEvent(name, payload); });
    // Loading and mapping finish independently, so both are awaited before the first test looks at
    // the page or at the window's size.
    ASSERT_TRUE(pumpUntil([] {
      return !webkit_web_view_is_loading(window_->view()) &&
             gtk_widget_get_mapped(GTK_WIDGET(window_->window()));
    }));
  }
  static void TearDownTestSuite() {
    // The order matters: the sink goes first so that no event reaches a deleted window, the window
    // goes before the core it holds a reference to, and the directory goes last, when the core
    // configured with it is gone.
    core_->setEventSink(nullptr);
    delete window_;
    delete core_;
    fs::remove_all(configDir_);
  }
  static WebKitWebView* view() { return window_->view(); }

  static inline fs::path configDir_;
  static inline Core* core_ = nullptr;
  static inline GtkAppWindow* window_ = nullptr;
};

TEST_F(WindowTest, OpensAt1280By800AndNeverShrinksBelow900By600) {
  GtkWindow* window = window_->window();
  int width = 0, height = 0;
  // The X server applies sizes asynchronously, so the size is polled rather than read once.
  ASSERT_TRUE(pumpUntil([&] {
    gtk_window_get_size(window, &width, &height);
    return width == 1280 && height == 800;
  })) << width
      << "x" << height;
  EXPECT_STREQ(gtk_window_get_title(window), "Tarvik");
  EXPECT_TRUE(gtk_window_get_resizable(window));
  EXPECT_TRUE(gtk_window_get_decorated(window));
  GList* icons = gtk_window_get_icon_list(window);
  // One icon for each of the six entries of kIconSizes. The list is freed but not its pixbufs,
  // which still belong to the window.
  EXPECT_EQ(g_list_length(icons), 6u);
  g_list_free(icons);

  // Both dimensions asked for are under the minimum, so 400 by 300 must end as 900 by 600.
  gtk_window_resize(window, 400, 300);
  pumpFor(std::chrono::milliseconds(300));
  gtk_window_get_size(window, &width, &height);
  EXPECT_EQ(width, 900);
  EXPECT_EQ(height, 600);
  // The window is shared, and the screenshot test expects it 1280 wide again.
  gtk_window_resize(window, 1280, 800);
  ASSERT_TRUE(pumpUntil([&] {
    gtk_window_get_size(window, &width, &height);
    return width == 1280 && height == 800;
  }));
}

TEST_F(WindowTest, ShowsThePackagedPageAtTheRootOfItsOrigin) {
  EXPECT_STREQ(webkit_web_view_get_uri(view()), "tarvik://app/");
  // The expected values are JSON text, hence the quotes inside the strings and their absence
  // around true.
  EXPECT_EQ(callJs(view(), "return document.title"), "\"Tarvik\"");
  EXPECT_EQ(callJs(view(), "return document.documentElement.lang"), "\"es\"");
  EXPECT_EQ(callJs(view(), "return !!document.getElementById('root')"), "true");
  EXPECT_EQ(callJs(view(), "return window.isSecureContext"), "true");
  // The module script of the page ran.
  EXPECT_EQ(callJs(view(),
                   "return document.getElementById('root').childElementCount + "
                   "document.getElementById('root').textContent.length > 0"),
            "true");
  // Both the stand-in page's and the front end's style sheets reset the body's margin.
  EXPECT_EQ(callJs(view(), "return getComputedStyle(document.body).marginTop"), "\"0px\"");
  // A style sheet served with a type the view does not take stays empty without any error.
  EXPECT_EQ(callJs(view(),
                   "const linked = [...document.styleSheets].filter(s => s.href); "
                   "return linked.length > 0 && linked.every(s => s.cssRules.length > 0)"),
            "true");
  // A reload on a route of the front end gets the page again.
  EXPECT_EQ(callJs(view(),
                   "const r = await fetch('/products/12'); "
                   "return r.ok && (await r.text()).includes('id=\"root\"')"),
            "true");
}

TEST_F(WindowTest, InvokeRoundTripAndMalformedMessages) {
  // The reply is encoded twice: the handler answers with a string of JSON, and callJs encodes that
  // string again. The first parse yields the string, the second the object.
  const Json info =
      Json::parse(callJs(view(),
                         "return await window.webkit.messageHandlers.tarvik.postMessage("
                         "JSON.stringify({cmd: 'app.info', args: {}}))"));
  ASSERT_TRUE(info.is_string()) << info;
  const Json reply = Json::parse(info.get<std::string>());
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["result"]["name"], "Tarvik WMS");
  EXPECT_EQ(reply["result"]["version"], "0.4.6");

  // The first column is a JavaScript expression pasted into postMessage. In order: a number, an
  // object instead of a string, a string that is not JSON, a well-formed call of an unknown
  // command, and valid JSON whose 10,485,760 filler characters alone make 10 MiB.
  const std::pair<const char*, const char*> bad[] = {
      {"42", "Mensaje mal formado."},
      {"{cmd: 'app.info'}", "Mensaje mal formado."},
      {"'{'", "Mensaje mal formado."},
      {"JSON.stringify({cmd: 'no.such'})", "Comando desconocido: no.such"},
      {"'{\"cmd\":\"app.info\",\"args\":{\"x\":\"' + 'y'.repeat(10 * 1024 * 1024) + '\"}}'",
       "El mensaje es demasiado grande."},
  };
  for (const auto& [message, error] : bad) {
    SCOPED_TRACE(message);
    const Json reply = Json::parse(callJs(
        view(), std::string("return await window.webkit.messageHandlers.tarvik.postMessage(") +
                    message + ")"));
    // A bad message still resolves the promise with an ordinary reply string. A rejection would
    // come back from callJs as "error: ..." and fail to parse above.
    ASSERT_TRUE(reply.is_string()) << reply;
    EXPECT_EQ(Json::parse(reply.get<std::string>())["error"]["message"], error);
  }
}

TEST_F(WindowTest, CoreEventsFromAnotherThreadReachThePage) {
  // The listener must be in place before the event is sent, because a DOM event without a listener
  // is lost.
  callJs(view(),
         "window.__seen = []; window.addEventListener('tarvik:event', "
         "e => window.__seen.push(e.detail)); return true");
  // The join only shows that the call returned on the other thread. The page gets the event later,
  // from the main loop, so the result is polled.
  std::thread([] { window_->deliverEvent("online", Json{{"online", true}}); }).join();
  std::string seen;
  EXPECT_TRUE(pumpUntil([&] {
    seen = callJs(view(), "return JSON.stringify(window.__seen)");
    return seen != "\"[]\"";
  }));
  // Comparing the whole array also proves that the event arrived exactly once. Comparing parsed
  // values leaves the order of the keys out of it.
  EXPECT_EQ(Json::parse(Json::parse(seen).get<std::string>()),
            Json::parse(R"([{"name":"online","payload":{"online":true}}])"));
}

TEST_F(WindowTest, ViewStaysOnItsOriginAndRunsNoInlineScript) {
  const char* leaks[] = {
      "location.href = 'https://example.com/'; return true",
      "location.href = 'file:///etc/passwd'; return true",
      "return window.open('tarvik://app/other') === null",
  };
  for (const char* leak : leaks) {
    SCOPED_TRACE(leak);
    callJs(view(), leak);
    // A refused navigation gives the test nothing to wait for, so half a second is allowed in
    // which a navigation let through would change the address.
    pumpFor(std::chrono::milliseconds(500));
    EXPECT_STREQ(webkit_web_view_get_uri(view()), "tarvik://app/");
  }
  // The loop above discards what the scripts return, so the null result of window.open is checked
  // here.
  EXPECT_EQ(callJs(view(), "return window.open('tarvik://app/other') === null"), "true");

  EXPECT_EQ(callJs(view(),
                   "const s = document.createElement('script'); "
                   "s.textContent = 'window.__inline = 1'; document.body.append(s); "
                   "await new Promise(r => setTimeout(r, 100)); "
                   "return window.__inline === undefined"),
            "true");
  EXPECT_EQ(callJs(view(),
                   "try { await fetch('file:///etc/passwd'); return 'read'; } "
                   "catch { return 'refused'; }"),
            "\"refused\"");
  // The URL parser itself resolves `..` and `%2e%2e` as parent segments, but `%2f` is no separator
  // to it, so the third path reaches the scheme handler still encoded. Each must answer with the
  // page, like any unknown route, and not with a file of the system.
  for (const char* path : {"/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/..%2f..%2fetc"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(callJs(view(), std::string("const t = await (await fetch('") + path +
                                 "')).text(); return t.includes('id=\"root\"') && "
                                 "!t.includes('root:x:0')"),
              "true");
  }
}

TEST_F(WindowTest, PageFollowsTheDarkThemePreference) {
  GtkSettings* settings = gtk_settings_get_default();
  const auto dark = [] {
    return callJs(view(), "return matchMedia('(prefers-color-scheme: dark)').matches");
  };
  // The change has to travel to the web process before the media query flips, so each direction is
  // polled.
  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  EXPECT_TRUE(pumpUntil([&] { return dark() == "true"; }, std::chrono::seconds(5)));
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  EXPECT_TRUE(pumpUntil([&] { return dark() == "false"; }, std::chrono::seconds(5)));
}

// The desktop's own setting is read, not set: a change of GTK's font while a file chooser is open
// trips an assertion inside GTK's path bar.
TEST_F(WindowTest, PageIsToldTheDesktopsInterfaceFont) {
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
  ASSERT_NE(name, nullptr);
  PangoFontDescription* font = pango_font_description_from_string(name);
  g_free(name);
  // The family name belongs to the font description, so the style is built before the description
  // is freed.
  const std::string style = desktopFontStyle(pango_font_description_get_family(font));
  pango_font_description_free(font);
  const std::string prefix = ":root{--desktop-font:";
  ASSERT_EQ(style.rfind(prefix, 0), 0u) << style;
  // Cuts off the prefix and the closing brace: `:root{--desktop-font:X}` leaves `X`.
  const std::string families = style.substr(prefix.size(), style.size() - prefix.size() - 1);
  EXPECT_EQ(callJs(view(),
                   "return getComputedStyle(document.documentElement)"
                   ".getPropertyValue('--desktop-font').trim()"),
            Json(families).dump());
}

// The page's save of a workbook opens GTK's file chooser in the downloads folder with the
// workbook's name; what the user answers there is what the page hears.
TEST_F(WindowTest, SavingAWorkbookAsksWhereInAFileChooser) {
  // Lies inside the suite's directory, so the teardown removes the saved workbook too.
  const fs::path folder = configDir_ / "chosen";
  fs::create_directories(folder);
  // The promise is deliberately not returned: it settles only when the dialog is answered, and
  // callJs would wait for it before the test could answer. Resetting `__saved` to null lets the
  // second save be told from the first.
  const auto startSave = [] {
    callJs(view(),
           "window.__saved = null; window.webkit.messageHandlers.tarvik.postMessage("
           "JSON.stringify({cmd: 'reports.saveSalesWorkbook', args: {report: "
           "{desde: '2024-05-01T00:00:00', hasta: '2024-06-01T00:00:00'}}}))"
           ".then(r => { window.__saved = r; }); return true");
  };
  const auto openChooser = [] {
    GtkFileChooser* found = nullptr;
    EXPECT_TRUE(pumpUntil([&] {
      GList* windows = gtk_window_list_toplevels();
      for (GList* w = windows; w; w = w->next) {
        // The visibility check passes over a chooser that exists but is not on show.
        if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
          found = GTK_FILE_CHOOSER(w->data);
        }
      }
      g_list_free(windows);
      return found != nullptr;
    }));
    return found;
  };
  const auto pageHeard = [] {
    std::string text;
    EXPECT_TRUE(pumpUntil([&] {
      text = callJs(view(), "return window.__saved");
      return text != "null";
    }));
    return Json::parse(Json::parse(text).get<std::string>());
  };

  startSave();
  GtkFileChooser* chooser = openChooser();
  ASSERT_NE(chooser, nullptr);
  gchar* name = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(name, "ventas-2024-05.xlsx");
  g_free(name);
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  gchar* opened = nullptr;
  // The chooser may not report a folder at once, so a null answer is retried for up to five
  // seconds.
  pumpUntil([&] { return (opened = gtk_file_chooser_get_current_folder(chooser)) != nullptr; },
            std::chrono::seconds(5));
  EXPECT_STREQ(opened, downloads ? downloads : g_get_home_dir());
  g_free(opened);
  gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  // GTK changes the chooser's folder asynchronously, so accepting at once could save into the
  // previous one.
  pumpFor(std::chrono::milliseconds(300));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  const Json saved = pageHeard();
  EXPECT_EQ(saved["result"]["saved"], true) << saved;
  EXPECT_EQ(saved["result"]["path"], (folder / "ventas-2024-05.xlsx").string());
  std::ifstream file(folder / "ventas-2024-05.xlsx", std::ios::binary);
  char magic[2] = {};
  file.read(magic, 2);
  EXPECT_EQ(std::string(magic, 2), "PK") << "an .xlsx is a zip";

  startSave();
  chooser = openChooser();
  ASSERT_NE(chooser, nullptr);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  // The comparison is with the whole object, so a cancelled save must not carry a path either.
  EXPECT_EQ(pageHeard()["result"], (Json{{"saved", false}}));
}

// The start-up benchmark's two probes: the files served, in order and at their unpacked size, and
// the first frame in which a selector matches, which waits for the element however late it comes.
TEST_F(WindowTest, ReportsTheFilesItServesAndWhenASelectorFirstMatches) {
  std::vector<std::pair<std::string, std::size_t>> served;
  bool shown = false;
  window_->onServed(
      [&](const std::string& path, std::size_t bytes) { served.emplace_back(path, bytes); });
  window_->onShown("body:has(#late-mark)", [&] { shown = true; });
  // A reload may take the scripts from the web process's memory cache; emptied, it asks for them.
  struct Clearing {
    bool done = false;
  } clearing;
  webkit_website_data_manager_clear(
      webkit_web_view_get_website_data_manager(view()), WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0,
      nullptr,
      [](GObject* manager, GAsyncResult* result, gpointer data) {
        webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result,
                                                 nullptr);
        static_cast<Clearing*>(data)->done = true;
      },
      &clearing);
  ASSERT_TRUE(pumpUntil([&] { return clearing.done; }));
  webkit_web_view_reload(view());
  // Right after the reload call the view may not count as loading yet. A served file shows that
  // the reload is under way, so the end of loading is then the end of this load.
  ASSERT_TRUE(pumpUntil([&] { return !served.empty() && !webkit_web_view_is_loading(view()); }));
  pumpFor(std::chrono::milliseconds(300));
  // No element matches yet, so a hook that had fired by now would have reported the wrong moment.
  EXPECT_FALSE(shown);

  callJs(view(),
         "const mark = document.createElement('i'); mark.id = 'late-mark'; "
         "document.body.append(mark)");
  EXPECT_TRUE(pumpUntil([&] { return shown; }));
  // The hook writes to the local `served`, so it is removed before the test returns.
  window_->onServed(nullptr);

  // Gives 0 for a path that was never served, which then fails against the asset's size.
  const auto sizeServed = [&](const std::string& path) -> std::size_t {
    for (const auto& [name, bytes] : served) {
      if (name == path) return bytes;
    }
    return 0;
  };
  ASSERT_FALSE(served.empty());
  // The hook reports the name in the packaged table, so the root address appears as its index
  // page.
  EXPECT_EQ(served.front().first, "/index.html");
  const Json scripts = Json::parse(callJs(view(),
                                          "return [...document.querySelectorAll('script[src]')]"
                                          ".map(s => new URL(s.src).pathname)"));
  ASSERT_FALSE(scripts.empty());
  for (const auto& script : scripts) {
    const PackedAsset* asset = packagedAssets().find(script.get<std::string>());
    ASSERT_NE(asset, nullptr) << script;
    EXPECT_EQ(sizeServed(script.get<std::string>()), asset->rawSize) << script;
  }
}

// The page names the ticket's roll just before it prints; the print that follows opens on that
// paper without margins, once. What names no roll leaves the dialog's own paper.
TEST_F(WindowTest, PrintsOnTheTicketRollThePageNames) {
  // The margin sum starts at -1, which no page setup gives, so a 0 in the checks was really read
  // from a setup.
  struct Printed {
    int count = 0;
    std::optional<std::pair<double, double>> paperMm;
    double marginsMm = -1;
  } printed;
  // Handlers run in the order they were connected, so this one sees the operation as earlier ones
  // left it. The plus sign turns the lambda into the plain function pointer that the cast needs.
  const gulong handler = g_signal_connect(
      view(), "print",
      G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation* operation, gpointer data) -> gboolean {
        auto* p = static_cast<Printed*>(data);
        ++p->count;
        // Clears the paper of the previous case, so a print without a page setup is not credited
        // with it.
        p->paperMm.reset();
        GtkPageSetup* setup = webkit_print_operation_get_page_setup(operation);
        if (setup) {
          p->paperMm = std::make_pair(gtk_page_setup_get_paper_width(setup, GTK_UNIT_MM),
                                      gtk_page_setup_get_paper_height(setup, GTK_UNIT_MM));
          p->marginsMm = gtk_page_setup_get_top_margin(setup, GTK_UNIT_MM) +
                         gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_MM) +
                         gtk_page_setup_get_left_margin(setup, GTK_UNIT_MM) +
                         gtk_page_setup_get_right_margin(setup, GTK_UNIT_MM);
        }
        return TRUE;  // no dialog under the test
      }),
      &printed);

  struct Case {
    const char* message;  // what the page posts before printing, or nothing
    std::optional<std::pair<double, double>> paperMm;
  };
  // The pairs bracket the accepted range: a width of 58 passes and 30 does not, a length of 5000
  // passes and 6000 does not. The last two have the wrong type, a string for the width and a
  // string for the whole message.
  const Case cases[] = {
      {"{widthMm: 80, heightMm: 200}", std::make_pair(80.0, 200.0)},
      {nullptr, std::nullopt},  // the roll was for the print before
      {"{widthMm: 58, heightMm: 5000}", std::make_pair(58.0, 5000.0)},
      {"{widthMm: 30, heightMm: 200}", std::nullopt},
      {"{widthMm: 80, heightMm: 6000}", std::nullopt},
      {"{widthMm: '80', heightMm: 200}", std::nullopt},
      {"'80x200'", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string message = c.message ? c.message : "nothing";
    if (c.message) {
      callJs(view(),
             std::string("webkit.messageHandlers.ticketPaper.postMessage(") + c.message + ")");
    }
    // Read before the script runs, because the print signal may already arrive while callJs is
    // pumping the loop.
    const int before = printed.count;
    callJs(view(), "window.print()");
    ASSERT_TRUE(pumpUntil([&] { return printed.count > before; })) << message;
    ASSERT_EQ(printed.paperMm.has_value(), c.paperMm.has_value()) << message;
    if (!c.paperMm) continue;
    EXPECT_NEAR(printed.paperMm->first, c.paperMm->first, 0.01) << message;
    EXPECT_NEAR(printed.paperMm->second, c.paperMm->second, 0.01) << message;
    EXPECT_EQ(printed.marginsMm, 0) << message;
  }
  // The handler's data is the local `printed`, so it must be disconnected before the test returns.
  g_signal_handler_disconnect(view(), handler);
}

TEST_F(WindowTest, SavesAScreenshot) {
  struct Shot {
    bool done = false;
    cairo_surface_t* surface = nullptr;
  } shot;
  webkit_web_view_get_snapshot(
      view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<Shot*>(data);
        // The surface now belongs to the test, which destroys it at the end. A failed snapshot
        // gives null, caught by the assertion after the wait.
        s->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        s->done = true;
      },
      &shot);
  ASSERT_TRUE(pumpUntil([&] { return shot.done; }));
  ASSERT_NE(shot.surface, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(shot.surface), 1280);
  EXPECT_EQ(cairo_surface_write_to_png(shot.surface, TARVIK_SCREENSHOT), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(shot.surface);
}

}  // namespace
}  // namespace tarvik::host

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Runs after InitGoogleTest, which takes its own flags out of argc and argv. Without a display
  // no window could be built, so the program exits with 1 before any test starts.
  if (!tarvik::host::openDisplay(argc, argv)) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
