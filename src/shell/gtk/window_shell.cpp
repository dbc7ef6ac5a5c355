#include "shell/gtk/window_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "shell/gtk/asset_scheme.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/page_proxies.h"
#include "shell/gtk/process_arguments.h"
#include "shell/gtk/render_check.h"
#include "shell/gtk/web_process_guard.h"
#include "shell/gtk/window_app.h"

namespace kestrune::shell::gtk {
namespace {

std::string no_display_text() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) {
    return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set (for a virtual display, run "
           "under xvfb-run -a)";
  }
  return std::string("cannot open the display ") + (display && *display ? display : wayland);
}

// Plugins' set-up, then the application's set-up hook.
std::expected<void, std::string> build(AppBuilder& builder, WindowApp& app) {
  try {
    for (const auto& plugin : builder.plugins) plugin->setup(app);
    if (builder.setup) return builder.setup(app);
    return {};
  } catch (const std::exception& error) {
    return std::unexpected(std::string("set-up failed: ") + error.what());
  }
}

// Once the main window's page has finished its first load, each plugin hears of it.
void tell_plugins_of_first_page(const std::shared_ptr<WindowApp>& app, const PluginList& plugins) {
  WebKitWebView* view = app->main_view();
  if (!view) return;
  struct Listener {
    std::weak_ptr<WindowApp> app;
    PluginList plugins;
    gulong handler = 0;
  };
  auto* listener = new Listener{app, plugins};
  listener->handler = g_signal_connect_data(
      view, "load-changed",
      G_CALLBACK(+[](WebKitWebView* shown, WebKitLoadEvent event, gpointer data) {
        if (event != WEBKIT_LOAD_FINISHED) return;
        auto* self = static_cast<Listener*>(data);
        auto owner = self->app.lock();
        const PluginList plugins = self->plugins;
        g_signal_handler_disconnect(shown, self->handler);  // frees `self`
        if (!owner) return;
        for (const auto& plugin : plugins) plugin->first_page_shown(*owner);
      }),
      listener, [](gpointer data, GClosure*) { delete static_cast<Listener*>(data); }, GConnectFlags{});
}

// SIGTERM, SIGINT and SIGHUP (a logout, kill, Ctrl-C or a closed terminal) quit as the
// application's own quit does: no question to the page, then every window closed, the children
// stopped and the stores closed on the way out. The first one takes the handlers away, so a
// second one ends a quit that hangs.
class QuitOnSignals {
 public:
  explicit QuitOnSignals(WindowApp& app) : app_(app) {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sources_[i] = g_unix_signal_add(kSignals[i], &quit, this);
  }
  ~QuitOnSignals() { remove(); }
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

  static gboolean quit(gpointer data) {
    auto* self = static_cast<QuitOnSignals*>(data);
    spdlog::info("[shell] ending on a signal, as at a quit");
    self->app_.exit(0);
    self->remove();
    return G_SOURCE_REMOVE;
  }

  void remove() {
    for (auto& source : sources_) {
      if (source != 0) g_source_remove(std::exchange(source, 0U));
    }
  }

  WindowApp& app_;
  guint sources_[std::size(kSignals)] = {};
};

}  // namespace

WindowShellOptions WindowShellOptions::from_process_arguments() {
  WindowShellOptions options;
  const auto arguments = process_arguments();
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--automation") options.automation = true;
  }
  return options;
}

std::expected<int, std::string> run_window_app(AppBuilder builder, ShellContext context,
                                               WindowShellOptions options) {
  adopt_main_thread();
  // The program name also names WebKit's folders for the page's storage and caches.
  g_set_prgname(context.identifier.c_str());
  g_set_application_name(context.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(no_display_text());
  if (context.windows.empty()) {
    return std::unexpected("the application context names no window to open");
  }

  auto app = std::make_shared<WindowApp>(std::move(context));
  const QuitOnSignals signals(*app);
  // Page messages reach the router only from the event loop, which runs after the set-up step.
  const IpcRouter router(app, builder.invoke_handler, builder.plugins);

  // Decided once, before any view: WebKit's compositor on a software GL driver may end the web
  // process after long use.
  const std::optional<std::string> software_gl = software_gl_reason(read_display_facts(nullptr));
  if (software_gl) spdlog::info("[shell] no hardware GL ({}): the page is drawn without accelerated compositing", *software_gl);

  WebKitWebContext* web_context = webkit_web_context_new();
  guard_web_processes(web_context);
  give_page_its_proxies(web_context);
  // One page that stays: no back-forward or page cache to keep.
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_asset_scheme(web_context, app->context().assets);
  if (options.automation) {
    spdlog::warn("[shell] automation is allowed: WebDriver may drive the main window");
    allow_automation(web_context, app->context().product_name, app->context().version,
                     [raw = app.get()] { return raw->main_view(); });
  }
  app->set_window_opener([&] {
    app->open_windows(web_context, router, options.automation, !software_gl, options.page_notices);
    tell_plugins_of_first_page(app, router.plugins());
  });

  router.hold_messages(std::move(builder.answerable_during_setup));
  if (auto built = build(builder, *app); !built) {
    app->close_windows();
    g_object_unref(web_context);
    return std::unexpected(built.error());
  }
  app->open_windows_now();
  router.release_messages();

  // Windows closed while the set-up step waited leave nothing to run.
  if (!app->exit_requested() && app->has_windows()) gtk_main();

  app->close_windows();
  g_object_unref(web_context);
  if (app->restart_requested()) return std::unexpected(restart_process());
  return app->exit_code();
}

}  // namespace kestrune::shell::gtk
