// The floor of the start-up benchmark: GTK + WebKitGTK with nothing of ours, one window loading an
// empty page from a custom scheme. Prints one line when the page's first script runs, then stays
// open until it is closed or gets SIGTERM, so the benchmark can read its memory. With --sandbox
// its web process runs in WebKit's sandbox, as tarvik-wms's does.
#include <glib-unix.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static gint64 started;

static void serve(WebKitURISchemeRequest* request, gpointer unused) {
  static const char page[] =
      "<!doctype html><title>bare</title>"
      "<script>webkit.messageHandlers.bare.postMessage('ran')</script>";
  GInputStream* stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, NULL);
  webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
  g_object_unref(stream);
}

static void firstScript(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                        gpointer unused) {
  printf("bare first script: %lld ms\n", (long long)((g_get_monotonic_time() - started) / 1000));
  fflush(stdout);
}

static gboolean quit(gpointer unused) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  started = g_get_monotonic_time();
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  if (argc > 1 && strcmp(argv[1], "--sandbox") == 0)
    webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(context, "bare", serve, NULL, NULL);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(manager, "bare");
  g_signal_connect(manager, "script-message-received::bare", G_CALLBACK(firstScript), NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_unix_signal_add(SIGTERM, quit, NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://app/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
