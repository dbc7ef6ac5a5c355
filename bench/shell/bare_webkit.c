/* The start-up and memory reference: a bare WebKitGTK window showing the application's built
 * page from a folder through a custom scheme, with nothing else.
 *
 *   bare_webkit <folder of the built page> [--calls] [--no-compositing]
 *
 * Prints "[bare] first page request" when it serves its first request. With --calls the page
 * finds a native bridge that carries no call: each call is posted to the window and refused at
 * once, as a missing bridge refuses it, and "[bare] first page call" is printed when the first one
 * arrives (the point where the application's page makes its first call, with the same scripts run
 * before it). Without it nothing but the page runs, for the memory figures. With --no-compositing
 * the view draws without accelerated compositing, as the application's does where the display
 * has no hardware GL, so that the two are measured under the same rendering decision. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char* folder;
static gboolean served_first = FALSE;
static gboolean called_first = FALSE;

/* The page's calls go out as the application's do and are refused as a missing bridge refuses them. */
static const char* bridge_script =
    "window.__KESTRUNE__ = Object.freeze({"
    "  invoke(cmd) {"
    "    window.webkit.messageHandlers.bare.postMessage(String(cmd));"
    "    return Promise.reject(new Error('Kestrune is not running: no native bridge'));"
    "  },"
    "  listen() { return () => {}; },"
    "  channel() { return Object.freeze({ id: 0, close() {}, toJSON: () => '__CHANNEL__:0' }); },"
    "});";

static void page_call(WebKitUserContentManager* manager, WebKitJavascriptResult* message, gpointer unused) {
  (void)manager, (void)message, (void)unused;
  if (called_first) return;
  called_first = TRUE;
  printf("[bare] first page call\n");
  fflush(stdout);
}

static void serve(WebKitURISchemeRequest* request, G_GNUC_UNUSED gpointer unused) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!served_first) {
    served_first = TRUE;
    printf("[bare] first page request: %s\n", path);
    fflush(stdout);
  }
  if (path == NULL || strcmp(path, "") == 0 || strcmp(path, "/") == 0) path = "/index.html";
  char* file = g_build_filename(folder, path, NULL);
  gchar* contents = NULL;
  gsize size = 0;
  GError* error = NULL;
  if (strstr(path, "..") != NULL || !g_file_get_contents(file, &contents, &size, &error)) {
    if (error == NULL) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_free(file);
    return;
  }
  gboolean uncertain = FALSE;
  gchar* type = g_content_type_guess(file, (const guchar*)contents, size, &uncertain);
  gchar* mime = g_content_type_get_mime_type(type);
  if (g_str_has_suffix(path, ".js")) {
    g_free(mime);
    mime = g_strdup("text/javascript");
  } else if (g_str_has_suffix(path, ".css")) {
    g_free(mime);
    mime = g_strdup("text/css");
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(contents, (gssize)size, g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)size, mime);
  g_object_unref(stream);
  g_free(mime);
  g_free(type);
  g_free(file);
}

int main(int argc, char** argv) {
  gboolean calls = FALSE, composited = TRUE;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--calls") == 0) {
      calls = TRUE;
    } else if (strcmp(argv[i], "--no-compositing") == 0) {
      composited = FALSE;
    } else {
      argc = 0;
      break;
    }
  }
  if (argc < 2) {
    fprintf(stderr, "usage: bare_webkit <folder of the built page> [--calls] [--no-compositing]\n");
    return 2;
  }
  folder = argv[1];
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, "bare", serve, NULL, NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  if (calls) {
    WebKitUserScript* script = webkit_user_script_new(bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    g_signal_connect(manager, "script-message-received::bare", G_CALLBACK(page_call), NULL);
    webkit_user_content_manager_register_script_message_handler(manager, "bare");
  }
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", manager, NULL));
  g_object_unref(manager);
  if (!composited) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
  gtk_main();
  return 0;
}
