#pragma once
// The application handle of the window shell: its windows, their menus and pages, and the
// end of the main loop. Windows are touched on the main thread only; emit, send_to_channel,
// set_menu, exit and restart may be called from any thread.

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_handle.h"
#include "shell/ipc_router.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace kestrune::shell::gtk {

class WindowApp final : public AppHandle {
 public:
  explicit WindowApp(ShellContext context);
  ~WindowApp() override;

  void emit(std::string_view event, std::string payload_json) override;
  void send_to_channel(std::uint32_t channel_id, std::string payload_json) override;
  std::expected<void, std::string> set_menu(MenuBar menu, MenuEventHandler handler) override;
  void exit(int code) override;
  void restart() override;
  void open_windows_now() override;
  void wait_with_windows_live(const std::function<void()>& work) override;
  // True while a window is open.
  bool has_windows() const { return !windows_.empty(); }
  // Main thread. The set-up step's waiting work may start: the main window's page has sent its
  // first message, finished or failed its load, or lost its web process.
  void let_setup_work_start() { setup_work_may_start_ = true; }

  // Main thread. What open_windows_now runs, once; the shell runs it after the set-up step
  // when the step did not.
  void set_window_opener(std::function<void()> opener);

  // Main thread. Opens every window of the context, showing its page; the main window's view
  // may be driven by WebDriver when `automation` is set, and its page shows `notices`. `router`
  // must outlive the windows.
  void open_windows(WebKitWebContext* web_context, const IpcRouter& router, bool automation,
                    bool accelerated, const std::vector<std::string>& notices = {});
  void close_windows();
  // The view of the window "main" (or of the first window), or null.
  WebKitWebView* main_view() const;

  bool exit_requested() const;
  int exit_code() const;
  bool restart_requested() const;

 private:
  struct Window;
  friend struct WindowSignals;

  // Main thread.
  void install_menu(Window& window);
  void run_predefined(Window& window, PredefinedItem item);
  void forget(Window* window);
  // Whether `window` is still open (an answer of its page may come after it closed).
  bool holds(const Window* window) const;
  void for_each_page(const std::string& script);

  std::vector<std::unique_ptr<Window>> windows_;
  std::function<void()> window_opener_;
  bool setup_work_may_start_ = false;

  mutable std::mutex mutex_;
  std::optional<MenuBar> menu_;
  std::shared_ptr<const MenuEventHandler> menu_handler_;
  std::optional<int> exit_code_;
  bool restart_ = false;
};

}  // namespace kestrune::shell::gtk
