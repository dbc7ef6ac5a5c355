#include "shell/gtk/window_app.h"

#include <gtk/gtk.h>
#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "shell/gtk/asset_scheme.h"
#include "shell/gtk/bridge_script.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/menu_widgets.h"
#include "shell/gtk/page_view.h"
#include "shell/gtk/window_size.h"

namespace kestrune::shell::gtk {

struct WindowApp::Window {
  WindowApp* app = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  GtkWidget* layout = nullptr;
  GtkWidget* menu_area = nullptr;  // the menu bar in its clipping frame
  GtkAccelGroup* accelerators = nullptr;
  std::shared_ptr<PageView> page;
  // A close request put to the page and not yet answered by it.
  bool close_asked = false;
};

struct WindowSignals {
  struct Destroyed {
    WindowApp* app;
    WindowApp::Window* window;
  };

  static void destroyed(GtkWidget*, gpointer data) {
    auto* target = static_cast<Destroyed*>(data);
    target->app->forget(target->window);
  }

  // A close request (the title bar, File > Close Window, Ctrl+Q) asks the page first. Our page
  // holding unsaved work keeps the window and puts its own question (save, don't save, cancel);
  // its answer ends the application or leaves everything as it was. Otherwise the request goes
  // on as "beforeunload", and the window goes once the page agrees, through the view's "close"
  // signal. A page that does not answer at all (hung) does not keep the window: the next
  // request closes it.
  static gboolean close_requested(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<WindowApp::Window*>(data);
    if (window->close_asked) return FALSE;
    window->close_asked = true;
    window->page->ask_before_close([app = window->app, window](bool kept) {
      if (!app->holds(window)) return;
      if (kept) {
        window->close_asked = false;
        return;
      }
      webkit_web_view_try_close(window->page->view());
    });
    return TRUE;
  }

  // The page answered with its question: whatever the user chooses, the page was heard.
  static gboolean script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
      static_cast<WindowApp::Window*>(data)->close_asked = false;
    return FALSE;
  }

  static void page_closed(WebKitWebView*, gpointer data) {
    gtk_widget_destroy(static_cast<WindowApp::Window*>(data)->window);
  }

  // The main page's first message, or the end of its first load, lets the set-up step's work
  // start. Posted, so that a reply already on its way reaches the page first.
  static void let_setup_start(gpointer data) {
    auto* app = static_cast<WindowApp*>(data);
    // Once is enough: the page's later messages and loads go on without these handlers.
    if (WebKitWebView* view = app->main_view()) {
      g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view), app);
      g_signal_handlers_disconnect_by_data(view, app);
    }
    run_on_main([weak = app->weak_from_this()] {
      if (auto alive = weak.lock()) static_cast<WindowApp&>(*alive).let_setup_work_start();
    });
  }
  static void page_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
    let_setup_start(data);
  }
  static void page_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_FINISHED) let_setup_start(data);
  }
  static gboolean page_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
    let_setup_start(data);
    return FALSE;
  }
  static void page_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    let_setup_start(data);
  }
};

WindowApp::WindowApp(ShellContext context) : AppHandle(std::move(context)) {}

WindowApp::~WindowApp() = default;

void WindowApp::emit(std::string_view event, std::string payload_json) {
  std::weak_ptr<AppHandle> self = weak_from_this();
  run_on_main([self, script = event_script(event, payload_json)] {
    if (auto app = self.lock()) static_cast<WindowApp&>(*app).for_each_page(script);
  });
}

void WindowApp::send_to_channel(std::uint32_t channel_id, std::string payload_json) {
  // A channel number belongs to the page that made it; only that page knows it.
  std::weak_ptr<AppHandle> self = weak_from_this();
  run_on_main([self, script = channel_script(channel_id, payload_json)] {
    if (auto app = self.lock()) static_cast<WindowApp&>(*app).for_each_page(script);
  });
}

void WindowApp::for_each_page(const std::string& script) {
  for (const auto& window : windows_) window->page->run_in_app_page(script);
}

std::expected<void, std::string> WindowApp::set_menu(MenuBar menu, MenuEventHandler handler) {
  if (auto checked = check_menu(menu); !checked) return checked;
  {
    std::lock_guard lock(mutex_);
    menu_ = std::move(menu);
    menu_handler_ = std::make_shared<const MenuEventHandler>(std::move(handler));
  }
  // Windows opened later take the menu when they open.
  std::weak_ptr<AppHandle> self = weak_from_this();
  run_on_main([self] {
    if (auto app = self.lock()) {
      auto& window_app = static_cast<WindowApp&>(*app);
      for (const auto& window : window_app.windows_) window_app.install_menu(*window);
    }
  });
  return {};
}

void WindowApp::install_menu(Window& window) {
  std::optional<MenuBar> menu;
  {
    std::lock_guard lock(mutex_);
    menu = menu_;
  }
  if (!menu) return;
  if (window.menu_area) gtk_widget_destroy(window.menu_area);
  if (window.accelerators) {
    gtk_window_remove_accel_group(GTK_WINDOW(window.window), window.accelerators);
    g_object_unref(window.accelerators);
  }
  window.accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window.window), window.accelerators);

  MenuActions actions;
  actions.chosen = [this](const std::string& item_id) {
    std::shared_ptr<const MenuEventHandler> handler;
    {
      std::lock_guard lock(mutex_);
      handler = menu_handler_;
    }
    if (handler && *handler) (*handler)(*this, item_id);
  };
  actions.predefined = [this, target = &window](PredefinedItem item) {
    run_predefined(*target, item);
  };
  GtkWidget* bar = build_menu_bar(*menu, window.accelerators, std::move(actions));
  // A menu bar is as wide as all its titles; clipped instead, it cannot hold the window above
  // its configured minimum width.
  window.menu_area = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(window.menu_area), GTK_POLICY_EXTERNAL,
                                 GTK_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window.menu_area), bar);
  gtk_box_pack_start(GTK_BOX(window.layout), window.menu_area, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(window.layout), window.menu_area, 0);
  gtk_widget_show_all(window.menu_area);
}

void WindowApp::run_predefined(Window& window, PredefinedItem item) {
  const char* command = nullptr;
  switch (item) {
    case PredefinedItem::Undo: command = WEBKIT_EDITING_COMMAND_UNDO; break;
    case PredefinedItem::Redo: command = WEBKIT_EDITING_COMMAND_REDO; break;
    case PredefinedItem::Cut: command = WEBKIT_EDITING_COMMAND_CUT; break;
    case PredefinedItem::Copy: command = WEBKIT_EDITING_COMMAND_COPY; break;
    case PredefinedItem::Paste: command = WEBKIT_EDITING_COMMAND_PASTE; break;
    case PredefinedItem::SelectAll: command = WEBKIT_EDITING_COMMAND_SELECT_ALL; break;
    case PredefinedItem::CloseWindow: gtk_window_close(GTK_WINDOW(window.window)); return;
  }
  webkit_web_view_execute_editing_command(window.page->view(), command);
}

void WindowApp::open_windows(WebKitWebContext* web_context, const IpcRouter& router,
                             bool automation, bool accelerated, const std::vector<std::string>& notices) {
  const auto& settings_list = context().windows;
  const auto main = std::ranges::find(settings_list, std::string("main"), &WindowSettings::label);
  for (const auto& settings : settings_list) {
    const bool is_main = main == settings_list.end() ? &settings == &settings_list.front()
                                                     : &settings == &*main;
    auto window = std::make_unique<Window>();
    window->app = this;
    window->label = settings.label;
    window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gtk_window = GTK_WINDOW(window->window);
    gtk_window_set_title(gtk_window, settings.title.c_str());
    // A screen smaller than the configured size gets a window that fits it.
    const WindowSize size = fit_to_work_area({settings.width, settings.height}, opening_work_area(nullptr));
    gtk_window_set_default_size(gtk_window, size.width, size.height);
    gtk_window_set_resizable(gtk_window, settings.resizable);
    if (settings.min_width || settings.min_height) {
      GdkGeometry geometry{};
      geometry.min_width = settings.min_width.value_or(1);
      geometry.min_height = settings.min_height.value_or(1);
      gtk_window_set_geometry_hints(gtk_window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    window->layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window->window), window->layout);
    window->page = PageView::create(web_context, settings.label, router, automation && is_main, accelerated,
                                    is_main ? notices : std::vector<std::string>());
    gtk_box_pack_end(GTK_BOX(window->layout), window->page->widget(), TRUE, TRUE, 0);
    g_signal_connect_data(
        window->window, "destroy", G_CALLBACK(WindowSignals::destroyed),
        new WindowSignals::Destroyed{this, window.get()},
        [](gpointer data, GClosure*) { delete static_cast<WindowSignals::Destroyed*>(data); },
        GConnectFlags{});
    g_signal_connect(window->window, "delete-event", G_CALLBACK(WindowSignals::close_requested),
                     window.get());
    g_signal_connect(window->page->view(), "script-dialog", G_CALLBACK(WindowSignals::script_dialog),
                     window.get());
    g_signal_connect(window->page->view(), "close", G_CALLBACK(WindowSignals::page_closed),
                     window.get());
    if (is_main) {
      WebKitWebView* view = window->page->view();
      const std::string detailed = "script-message-received::" + std::string(kBridgeHandlerName);
      g_signal_connect(webkit_web_view_get_user_content_manager(view), detailed.c_str(),
                       G_CALLBACK(WindowSignals::page_message), this);
      g_signal_connect(view, "load-changed", G_CALLBACK(WindowSignals::page_loaded), this);
      g_signal_connect(view, "load-failed", G_CALLBACK(WindowSignals::page_failed), this);
      g_signal_connect(view, "web-process-terminated", G_CALLBACK(WindowSignals::page_process_ended), this);
    }
    // The web process starts on the first load: the menu bar is built and the window shown
    // while it boots.
    window->page->load(window_address(settings.url));
    install_menu(*window);
    gtk_widget_show_all(window->window);
    gtk_widget_grab_focus(window->page->widget());
    windows_.push_back(std::move(window));
  }
}

void WindowApp::set_window_opener(std::function<void()> opener) { window_opener_ = std::move(opener); }

void WindowApp::open_windows_now() {
  if (auto opener = std::exchange(window_opener_, nullptr)) opener();
}

void WindowApp::wait_with_windows_live(const std::function<void()>& work) {
  // The work (the stores' opening, which boots the database engine's host) waits until the main
  // page has loaded or called: its start would otherwise take the processor from the page's.
  // Calls that need it wait for the step in any case.
  while (!setup_work_may_start_ && main_view() && !exit_requested()) g_main_context_iteration(nullptr, TRUE);
  std::atomic<bool> done = false;
  std::thread worker([&] {
    work();
    done = true;
    run_on_main([] {});  // wakes the loop below
  });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  worker.join();
}

void WindowApp::forget(Window* window) {
  auto found = std::ranges::find(windows_, window, &std::unique_ptr<Window>::get);
  if (found == windows_.end()) return;
  if (window->accelerators) g_object_unref(window->accelerators);
  windows_.erase(found);
  // The set-up step's work waits for the main page only while that page can still load or call.
  setup_work_may_start_ = true;
  // The last window closing ends the application.
  if (windows_.empty() && gtk_main_level() > 0) gtk_main_quit();
}

bool WindowApp::holds(const Window* window) const {
  return std::ranges::find(windows_, window, &std::unique_ptr<Window>::get) != windows_.end();
}

void WindowApp::close_windows() {
  while (!windows_.empty()) gtk_widget_destroy(windows_.back()->window);
}

WebKitWebView* WindowApp::main_view() const {
  for (const auto& window : windows_) {
    if (window->label == "main") return window->page->view();
  }
  return windows_.empty() ? nullptr : windows_.front()->page->view();
}

void WindowApp::exit(int code) {
  {
    std::lock_guard lock(mutex_);
    if (!exit_code_) exit_code_ = code;
  }
  run_on_main([] {
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

void WindowApp::restart() {
  {
    std::lock_guard lock(mutex_);
    restart_ = true;
  }
  exit(0);
}

bool WindowApp::exit_requested() const {
  std::lock_guard lock(mutex_);
  return exit_code_.has_value();
}

int WindowApp::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_.value_or(0);
}

bool WindowApp::restart_requested() const {
  std::lock_guard lock(mutex_);
  return restart_;
}

}  // namespace kestrune::shell::gtk
