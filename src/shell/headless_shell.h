#pragma once
// A shell without a window: the same application handle, routing and plugins as the window
// shell, driven directly by tests and benchmarks.

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_builder.h"
#include "shell/app_handle.h"

namespace kestrune::shell {

struct Event {
  std::string name;
  std::string payload_json;
};

class HeadlessShell {
 public:
  // Builds the application: plugins' set-up, then the set-up hook. Fails with the hook's error.
  static std::expected<std::unique_ptr<HeadlessShell>, std::string> build(AppBuilder builder,
                                                                          ShellContext context);

  // Calls a command as the application's page would and waits for its answer.
  Reply invoke(std::string_view command, nlohmann::json payload = nlohmann::json::object(),
               std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Same with an explicit payload (for raw bodies) and origin.
  Reply invoke(std::string_view command, Payload payload, CallOrigin origin,
               std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Starts a call and returns at once; `done` receives the answer.
  void invoke_async(std::string_view command, nlohmann::json payload,
                    std::function<void(Reply)> done);

  std::vector<Event> events() const;
  // The first event of that name emitted since the shell was built (waiting for it if needed).
  std::optional<Event> wait_for_event(std::string_view name, std::chrono::milliseconds timeout);
  void clear_events();
  // Called on the emitting thread with every event as it is emitted (benchmarks time arrivals).
  using EventListener = std::function<void(std::string_view name, const std::string& payload_json)>;
  void set_event_listener(EventListener listener);
  // Whether emitted events are kept for events() and wait_for_event(), as they are at first. A
  // caller that only listens turns keeping off, so a long stream of events holds no memory.
  void keep_events(bool keep);

  // The installed menu, and choosing one of its items.
  std::optional<MenuBar> menu() const;
  void choose_menu_item(const std::string& id);

  std::optional<int> exit_code() const;
  AppHandle& app();
  std::shared_ptr<AppHandle> app_ptr();
  const IpcRouter& router() const { return *router_; }

 private:
  class App;
  HeadlessShell() = default;

  std::shared_ptr<App> app_;
  std::unique_ptr<IpcRouter> router_;
};

}  // namespace kestrune::shell
