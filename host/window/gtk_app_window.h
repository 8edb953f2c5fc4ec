// The GTK 3 + WebKitGTK 4.1 window. The page is served from the packaged table on the "tarvik"
// scheme, commands arrive as script messages with reply on the "tarvik" handler, and events go
// back as script evaluated in the page. Every callback of this class runs on the GTK main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <optional>
#include <utility>

#include "host/window/app_window.h"

namespace tarvik::host {

struct SaveRequest;

class GtkAppWindow final : public AppWindow {
 public:
  GtkAppWindow(const AppContext& context, Core& core);
  ~GtkAppWindow() override;
  GtkAppWindow(const GtkAppWindow&) = delete;
  GtkAppWindow& operator=(const GtkAppWindow&) = delete;

  void run() override;
  void close() override;
  void deliverEvent(const std::string& name, const Json& payload) override;
  void onFirstReply(std::function<void()> hook) override;
  void onShown(const std::string& selector, std::function<void()> hook) override;
  void onServed(std::function<void(const std::string& path, std::size_t bytes)> hook) override;

  GtkWindow* window() const { return GTK_WINDOW(window_); }
  WebKitWebView* view() const { return view_; }

 private:
  void buildWindow();
  void buildView();
  void followDesktopColorScheme();
  void lendSaveDialog();
  void showSaveDialog(std::shared_ptr<SaveRequest> request);
  void serve(WebKitURISchemeRequest* request);
  void receive(JSCValue* message, WebKitScriptMessageReply* reply);
  bool allowed(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) const;
  void replied();

  static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
  static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* message,
                                  WebKitScriptMessageReply* reply, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static void onColorSchemeChanged(GSettings* settings, gchar* key, gpointer self);
  static void onDestroy(GtkWidget*, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  // A script message without reply arrives as a WebKitJavascriptResult in this API version.
  static void onShownMessage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
  static void onSaveResponse(GtkDialog* dialog, gint response, gpointer request);
  static void onTicketPaper(WebKitUserContentManager*, WebKitJavascriptResult* result,
                            gpointer self);
  static gboolean onPrint(WebKitWebView*, WebKitPrintOperation* operation, gpointer self);

  AppContext context_;
  Core& core_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GSettings* desktopInterface_ = nullptr;
  bool running_ = false;
  std::function<void()> firstReplyHook_;
  std::string shownSelector_;
  std::function<void()> shownHook_;
  bool watching_ = false;
  std::function<void(const std::string&, std::size_t)> servedHook_;
  // The paper the page asked for its next print (a ticket roll), width and length in mm.
  std::optional<std::pair<double, double>> ticketPaper_;
  // Replies and events posted from other threads check this on the main thread before touching
  // the view, which may be gone by then.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The same, for workers waiting on a save dialog: they stop waiting once the window is gone.
  std::shared_ptr<std::atomic<bool>> open_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace tarvik::host
