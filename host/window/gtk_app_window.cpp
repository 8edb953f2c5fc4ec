#include "host/window/gtk_app_window.h"

#include <glib-unix.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "host/bridge/messages.h"
#include "host/window/desktop_font.h"
#include "host/window/icons.h"

namespace tarvik::host {
namespace {

constexpr const char* kHandlerName = "tarvik";
// The watcher behind onShown runs in its own script world: it shares the page's document but none
// of its globals, and the page cannot reach its message handler.
constexpr const char* kWatchWorld = "tarvik-watch";
constexpr const char* kShownHandler = "shown";
constexpr const char* kTicketPaperHandler = "ticketPaper";

// Waits for `selector` to match in the document, then reports after the next frame is drawn.
std::string shownWatcher(const std::string& selector) {
  return "(() => {\n"
         "  const selector = " +
         Json(selector).dump() +
         ";\n"
         "  const report = () => requestAnimationFrame(() => setTimeout(() =>\n"
         "    webkit.messageHandlers.shown.postMessage('')));\n"
         "  if (document.querySelector(selector)) return report();\n"
         "  const watch = new MutationObserver(() => {\n"
         "    if (!document.querySelector(selector)) return;\n"
         "    watch.disconnect();\n"
         "    report();\n"
         "  });\n"
         "  watch.observe(document, {childList: true, subtree: true, attributes: true});\n"
         "})();";
}

// Runs `task` on the GTK main loop at its next turn, from whichever thread it is asked. Always
// through a source: g_main_context_invoke runs the task at once on a calling worker thread that
// finds the loop's context free, as it is between two iterations, and GTK is not thread-safe.
void runOnMainLoop(std::function<void()> task) {
  using Task = std::function<void()>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

void logLine(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

GdkPixbuf* iconPixbuf(const PackedAsset& asset) {
  std::string png;
  if (!decompress(asset, png)) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  GdkPixbuf* pixbuf = nullptr;
  if (loader &&
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader)));
  }
  if (loader) g_object_unref(loader);
  return pixbuf;
}

// The screens set their text in the desktop's interface font. Their fallback, system-ui, reaches
// the same face where fontconfig lists the desktop's font for it too; elsewhere WebKit refuses
// what fontconfig offers for system-ui at each weight and size before falling back, which took
// a third of the home's first style and layout on a desktop without those faces.
void addDesktopFont(WebKitUserContentManager* content) {
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
  if (!name) return;
  PangoFontDescription* font = pango_font_description_from_string(name);
  g_free(name);
  const char* families = pango_font_description_get_family(font);
  const std::string style = desktopFontStyle(families ? families : "");
  pango_font_description_free(font);
  if (style.empty()) return;
  WebKitUserStyleSheet* sheet =
      webkit_user_style_sheet_new(style.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);
}

void setIcons(GtkWindow* window) {
  GList* icons = nullptr;
  for (const auto& asset : iconAssets().entries()) {
    if (GdkPixbuf* pixbuf = iconPixbuf(asset)) icons = g_list_append(icons, pixbuf);
  }
  gtk_window_set_default_icon_list(icons);
  gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
}

void finishWithAsset(WebKitURISchemeRequest* request, ServedAsset&& asset) {
  auto* body = new std::string(std::move(asset.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer b) { delete static_cast<std::string*>(b); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  // The view compares this with the bare type ("text/css"), so parameters go in the header only.
  const std::string type = asset.mime.substr(0, asset.mime.find(';'));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              std::string(kContentSecurityPolicy).c_str());
  soup_message_headers_append(headers, "Content-Type", asset.mime.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The downloads folder of the desktop's user directories, else the home folder.
const char* downloadsFolder() {
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return downloads ? downloads : g_get_home_dir();
}

}  // namespace

// One question to the user; answered once, by the dialog or by the window going away.
struct SaveRequest {
  std::string suggestedName;
  std::promise<std::optional<std::filesystem::path>> answer;
  bool answered = false;

  void settle(std::optional<std::filesystem::path> chosen) {
    if (answered) return;
    answered = true;
    answer.set_value(std::move(chosen));
  }
};

bool openDisplay(int& argc, char**& argv) {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) return false;
  return gtk_init_check(&argc, &argv);
}

std::unique_ptr<AppWindow> createAppWindow(const AppContext& context, Core& core,
                                           std::string& error) {
  if (!context.assets || !context.assets->find("/index.html")) {
    error = "the packaged front end has no index.html";
    return nullptr;
  }
  return std::make_unique<GtkAppWindow>(context, core);
}

GtkAppWindow::GtkAppWindow(const AppContext& context, Core& core) : context_(context), core_(core) {
  g_set_prgname(context_.identity.identifier.c_str());
  g_set_application_name(context_.identity.productName.c_str());
  buildWindow();
  buildView();
  // The icons are decoded while the web process starts, not before the page is asked for.
  setIcons(GTK_WINDOW(window_));
  followDesktopColorScheme();
  lendSaveDialog();
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

GtkAppWindow::~GtkAppWindow() {
  *alive_ = false;
  *open_ = false;
  core_.setSaveDialog(nullptr);
  if (desktopInterface_) {
    g_signal_handlers_disconnect_by_data(desktopInterface_, this);
    g_object_unref(desktopInterface_);
  }
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

void GtkAppWindow::buildWindow() {
  const WindowSpec& spec = context_.window;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_widget_set_name(window_, spec.label.c_str());
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_default_size(window, spec.width, spec.height);
  GdkGeometry hints{};
  hints.min_width = spec.minWidth;
  hints.min_height = spec.minHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, spec.resizable);
  gtk_window_set_decorated(window, spec.decorated);
  g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
}

void GtkAppWindow::buildView() {
  WebKitWebContext* web = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(web, TRUE);
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(web, scheme.c_str(), onSchemeRequest, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  addDesktopFont(content);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::tarvik",
                   G_CALLBACK(onScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler(content, kTicketPaperHandler);
  g_signal_connect(content, "script-message-received::ticketPaper", G_CALLBACK(onTicketPaper),
                   this);

  // The front end plays no media, draws no WebGL, keeps nothing in web storage and never goes
  // back a page: what it does not use is switched off, which also shortens the view's start.
  // Its screens are flat documents, painted without the GPU compositor: setting that up made the
  // first frame wait (the home showed about a tenth later), and on some GPU drivers it leaves
  // a GTK 3 web view blank, which is why other GTK 3 hosts of WebKit switch it off too.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      "enable-developer-extras", static_cast<gboolean>(kDevServerAllowed),
      "javascript-can-open-windows-automatically", FALSE, "allow-file-access-from-file-urls", FALSE,
      "allow-universal-access-from-file-urls", FALSE, "enable-media", FALSE, "enable-mediasource",
      FALSE, "enable-encrypted-media", FALSE, "enable-media-stream", FALSE, "enable-webaudio",
      FALSE, "enable-webgl", FALSE, "enable-html5-database", FALSE, "enable-html5-local-storage",
      FALSE, "enable-offline-web-application-cache", FALSE, "enable-page-cache", FALSE,
      "enable-dns-prefetching", FALSE, nullptr);

  view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager",
                                   content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(web);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "print", G_CALLBACK(onPrint), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, context_.startUrl.c_str());
}

// GTK's dark-theme preference is what the page's prefers-color-scheme follows; the desktop's
// own choice lives in GSettings where a GNOME-style schema is installed.
void GtkAppWindow::followDesktopColorScheme() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return;
  GSettingsSchema* schema =
      g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  if (!schema) return;
  const bool hasKey = g_settings_schema_has_key(schema, "color-scheme");
  g_settings_schema_unref(schema);
  if (!hasKey) return;
  desktopInterface_ = g_settings_new("org.gnome.desktop.interface");
  g_signal_connect(desktopInterface_, "changed::color-scheme", G_CALLBACK(onColorSchemeChanged),
                   this);
  onColorSchemeChanged(desktopInterface_, const_cast<gchar*>("color-scheme"), this);
}

// Setting the preference reloads the whole GTK theme even when the value is the same, which
// costs more than a tenth of a second at start; only a real change is worth that.
void GtkAppWindow::onColorSchemeChanged(GSettings* settings, gchar* key, gpointer) {
  gchar* scheme = g_settings_get_string(settings, key);
  const gboolean dark = g_strcmp0(scheme, "prefer-dark") == 0;
  g_free(scheme);
  GtkSettings* gtk = gtk_settings_get_default();
  gboolean current = FALSE;
  g_object_get(gtk, "gtk-application-prefer-dark-theme", &current, nullptr);
  if (current != dark) g_object_set(gtk, "gtk-application-prefer-dark-theme", dark, nullptr);
}

// The core asks on a worker; the dialog lives on the main loop. The worker waits for the answer
// but gives up when the window closes, so that a dialog left open never holds the core at exit.
void GtkAppWindow::lendSaveDialog() {
  core_.setSaveDialog(
      [this, open = open_](const std::string& name) -> std::optional<std::filesystem::path> {
        auto request = std::make_shared<SaveRequest>();
        request->suggestedName = name;
        auto answer = request->answer.get_future();
        runOnMainLoop([this, open, request] {
          if (*open) {
            showSaveDialog(request);
          } else {
            request->settle(std::nullopt);
          }
        });
        while (answer.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
          if (!*open) return std::nullopt;
        }
        return answer.get();
      });
}

void GtkAppWindow::showSaveDialog(std::shared_ptr<SaveRequest> request) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      "Guardar como", GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancelar",
      GTK_RESPONSE_CANCEL, "_Guardar", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, downloadsFolder());
  gtk_file_chooser_set_current_name(chooser, request->suggestedName.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(onSaveResponse),
      new std::shared_ptr<SaveRequest>(std::move(request)),
      [](gpointer data, GClosure*) {
        auto* held = static_cast<std::shared_ptr<SaveRequest>*>(data);
        (*held)->settle(std::nullopt);
        delete held;
      },
      GConnectFlags(0));
  gtk_widget_show(dialog);
}

void GtkAppWindow::onSaveResponse(GtkDialog* dialog, gint response, gpointer data) {
  SaveRequest& request = **static_cast<std::shared_ptr<SaveRequest>*>(data);
  std::optional<std::filesystem::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = file;
      g_free(file);
    }
  }
  request.settle(std::move(chosen));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void GtkAppWindow::run() {
  const auto closeOnSignal = [](gpointer self) -> gboolean {
    static_cast<GtkAppWindow*>(self)->close();
    return G_SOURCE_CONTINUE;
  };
  const guint interrupt = g_unix_signal_add(SIGINT, closeOnSignal, this);
  const guint terminate = g_unix_signal_add(SIGTERM, closeOnSignal, this);
  running_ = true;
  if (window_) gtk_main();
  running_ = false;
  g_source_remove(interrupt);
  g_source_remove(terminate);
}

void GtkAppWindow::close() {
  runOnMainLoop([this, alive = alive_] {
    if (*alive && window_) gtk_widget_destroy(window_);
  });
}

void GtkAppWindow::onDestroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  window->window_ = nullptr;
  window->view_ = nullptr;
  if (window->running_) gtk_main_quit();
}

void GtkAppWindow::deliverEvent(const std::string& name, const Json& payload) {
  runOnMainLoop([this, alive = alive_, script = eventScript(name, payload)] {
    if (!*alive || !view_) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void GtkAppWindow::onFirstReply(std::function<void()> hook) {
  firstReplyHook_ = std::move(hook);
}

void GtkAppWindow::onShown(const std::string& selector, std::function<void()> hook) {
  shownSelector_ = selector;
  shownHook_ = std::move(hook);
  if (watching_ || !view_) return;
  watching_ = true;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
  webkit_user_content_manager_register_script_message_handler_in_world(content, kShownHandler,
                                                                       kWatchWorld);
  g_signal_connect(content, "script-message-received::shown", G_CALLBACK(onShownMessage), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
}

void GtkAppWindow::onServed(std::function<void(const std::string&, std::size_t)> hook) {
  servedHook_ = std::move(hook);
}

// The page's document exists from the commit on; the watcher also checks at once, for a page that
// got there first.
void GtkAppWindow::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  if (event != WEBKIT_LOAD_COMMITTED || !window->shownHook_) return;
  const std::string script = shownWatcher(window->shownSelector_);
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      kWatchWorld, nullptr, nullptr, nullptr, nullptr);
}

void GtkAppWindow::onShownMessage(WebKitUserContentManager*, WebKitJavascriptResult*,
                                  gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  if (!window->shownHook_) return;
  auto hook = std::move(window->shownHook_);
  window->shownHook_ = nullptr;
  hook();
}

// The page names the ticket's paper ({widthMm, heightMm}) just before it prints; a size outside
// any roll's is ignored and the print dialog keeps its own paper.
void GtkAppWindow::onTicketPaper(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                 gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  window->ticketPaper_.reset();
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_object(message)) return;
  auto millimetres = [message](const char* name) {
    JSCValue* value = jsc_value_object_get_property(message, name);
    const double mm = jsc_value_is_number(value) ? jsc_value_to_double(value) : 0;
    g_object_unref(value);
    return mm;
  };
  const double width = millimetres("widthMm");
  const double height = millimetres("heightMm");
  if (width < 40 || width > 120 || height < 40 || height > 5000) return;
  window->ticketPaper_ = {width, height};
}

// GTK's print dialog opens on the ticket's roll, without margins, when the page named one.
gboolean GtkAppWindow::onPrint(WebKitWebView*, WebKitPrintOperation* operation, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  if (!window->ticketPaper_) return FALSE;
  const auto [width, height] = *window->ticketPaper_;
  window->ticketPaper_.reset();
  GtkPaperSize* paper =
      gtk_paper_size_new_custom("tarvik-ticket", "Ticket", width, height, GTK_UNIT_MM);
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_page_setup_set_top_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, 0, GTK_UNIT_MM);
  webkit_print_operation_set_page_setup(operation, setup);
  g_object_unref(setup);
  gtk_paper_size_free(paper);
  return FALSE;
}

void GtkAppWindow::onSchemeRequest(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<GtkAppWindow*>(self)->serve(request);
}

void GtkAppWindow::serve(WebKitURISchemeRequest* request) {
  ServedAsset asset;
  if (!context_.assets->serve(webkit_uri_scheme_request_get_path(request), asset, logLine)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND,
                                        "El paquete de la interfaz está dañado.");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  if (servedHook_) servedHook_(asset.path, asset.body.size());
  finishWithAsset(request, std::move(asset));
}

gboolean GtkAppWindow::onScriptMessage(WebKitUserContentManager*, JSCValue* message,
                                       WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<GtkAppWindow*>(self)->receive(message, reply);
  return TRUE;
}

void GtkAppWindow::receive(JSCValue* message, WebKitScriptMessageReply* reply) {
  JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  webkit_script_message_reply_ref(reply);
  auto answer = [this, alive = alive_, js, reply](const std::string& text) {
    if (*alive) {
      JSCValue* value = jsc_value_new_string(js, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      replied();
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  };
  if (!jsc_value_is_string(message)) {
    answer(replyText(Outcome::failure(errorObject("Mensaje mal formado."))));
    return;
  }
  gchar* text = jsc_value_to_string(message);
  std::string envelope(text);
  g_free(text);
  core_.invoke(std::move(envelope), [answer](const Outcome& outcome) {
    runOnMainLoop([answer, text = replyText(outcome)] { answer(text); });
  });
}

void GtkAppWindow::replied() {
  if (!firstReplyHook_) return;
  auto hook = std::move(firstReplyHook_);
  firstReplyHook_ = nullptr;
  hook();
}

gboolean GtkAppWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  if (static_cast<GtkAppWindow*>(self)->allowed(decision, type)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The view stays on the application's own origin: no other site, no file, no second window.
bool GtkAppWindow::allowed(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) const {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return true;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return false;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && originOf(uri) == context_.allowedOrigin) return true;
  logLine(std::string("tarvik-wms: navigation refused: ") + (uri ? uri : ""));
  return false;
}

}  // namespace tarvik::host
