/*
 * Runs the application's plugins, set-up hook and commands without a window, recording what they
 * do to the application handle. A call goes from invoke through the router to its handler, and the
 * reply comes back through a callback. Events, the menu and the exit code go into the handle's
 * fields, which the shell reads as copies. One mutex in the handle guards those fields; the event
 * listener and the menu handler are called with it released.
 */
#include "shell/headless_shell.h"

#include <future>

namespace kestrune::shell {

class HeadlessShell::App : public AppHandle {
 public:
  using AppHandle::AppHandle;

  void emit(std::string_view event, std::string payload_json) override {
    EventListener listener;
    bool keep = false;
    {
      std::lock_guard lock(mutex_);
      // Copied so that the call below needs no lock: a listener may itself emit or replace the
      // listener, and this mutex is not recursive.
      listener = listener_;
      keep = keep_events_;
    }
    // Told before the event is stored, outside the lock: a listener timing arrivals sees no wait of ours.
    if (listener) listener(event, payload_json);
    if (!keep) return;
    {
      std::lock_guard lock(mutex_);
      events_.push_back(Event{std::string(event), std::move(payload_json)});
    }
    changed_.notify_all();
  }

  void send_to_channel(std::uint32_t channel_id, std::string payload_json) override {
    // Channel 7 becomes the event "__channel__:7", so channel traffic is listened to, kept and
    // waited for like any other event.
    emit("__channel__:" + std::to_string(channel_id), std::move(payload_json));
  }

  std::expected<void, std::string> set_menu(MenuBar menu, MenuEventHandler handler) override {
    std::lock_guard lock(mutex_);
    menu_ = std::move(menu);
    menu_handler_ = std::move(handler);
    return {};
  }

  void exit(int code) override {
    std::lock_guard lock(mutex_);
    exit_code_ = code;
  }
  // Nothing is restarted here: exit_code() then reads 0, just as after exit(0).
  void restart() override { exit(0); }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  EventListener listener_;
  bool keep_events_ = true;
  std::optional<MenuBar> menu_;
  MenuEventHandler menu_handler_;
  std::optional<int> exit_code_;
};

std::expected<std::unique_ptr<HeadlessShell>, std::string> HeadlessShell::build(
    AppBuilder builder, ShellContext context) {
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<HeadlessShell> shell(new HeadlessShell());
  shell->app_ = std::make_shared<App>(std::move(context));
  for (const auto& plugin : builder.plugins) plugin->setup(*shell->app_);
  if (builder.setup) {
    if (auto done = builder.setup(*shell->app_); !done) return std::unexpected(done.error());
  }
  // Comes last because it moves the command handler and the plugins out of the builder, which the
  // steps above still read. Set-up code therefore runs before there is a router.
  shell->router_ = std::make_unique<IpcRouter>(shell->app_, std::move(builder.invoke_handler),
                                               std::move(builder.plugins));
  return shell;
}

Reply HeadlessShell::invoke(std::string_view command, nlohmann::json payload,
                            std::chrono::milliseconds timeout) {
  return invoke(command, Payload(std::move(payload)),
                CallOrigin{"main", std::string(kAppOrigin) + "/"}, timeout);
}

Reply HeadlessShell::invoke(std::string_view command, Payload payload, CallOrigin origin,
                            std::chrono::milliseconds timeout) {
  // Shared with the callback, since the answer may come after the time-out has ended this call; a
  // late reply then still finds a live promise and is simply discarded.
  auto answer = std::make_shared<std::promise<Reply>>();
  auto future = answer->get_future();
  router_->invoke(std::string(command), std::move(payload), std::move(origin),
                  [answer](Reply reply) { answer->set_value(std::move(reply)); });
  if (future.wait_for(timeout) != std::future_status::ready) {
    return Reply::failure("headless shell: no answer from " + std::string(command) +
                          " within the time-out");
  }
  return future.get();
}

void HeadlessShell::invoke_async(std::string_view command, nlohmann::json payload,
                                 std::function<void(Reply)> done) {
  router_->invoke(std::string(command), std::move(payload),
                  CallOrigin{"main", std::string(kAppOrigin) + "/"},
                  [done = std::move(done)](Reply reply) { done(std::move(reply)); });
}

std::vector<Event> HeadlessShell::events() const {
  std::lock_guard lock(app_->mutex_);
  return app_->events_;
}

std::optional<Event> HeadlessShell::wait_for_event(std::string_view name,
                                                   std::chrono::milliseconds timeout) {
  std::unique_lock lock(app_->mutex_);
  std::optional<Event> found;
  // The condition is checked before the first wait, so an event already kept returns at once.
  // Nothing is removed: a second wait for the same name finds the same event again until
  // clear_events. With keeping off, new events are not stored and cannot end the wait.
  app_->changed_.wait_for(lock, timeout, [&] {
    for (const auto& event : app_->events_) {
      if (event.name == name) {
        found = event;
        return true;
      }
    }
    return false;
  });
  return found;
}

void HeadlessShell::set_event_listener(EventListener listener) {
  std::lock_guard lock(app_->mutex_);
  app_->listener_ = std::move(listener);
}

void HeadlessShell::keep_events(bool keep) {
  std::lock_guard lock(app_->mutex_);
  app_->keep_events_ = keep;
}

void HeadlessShell::clear_events() {
  std::lock_guard lock(app_->mutex_);
  app_->events_.clear();
}

std::optional<MenuBar> HeadlessShell::menu() const {
  std::lock_guard lock(app_->mutex_);
  return app_->menu_;
}

void HeadlessShell::choose_menu_item(const std::string& id) {
  MenuEventHandler handler;
  {
    std::lock_guard lock(app_->mutex_);
    // Copied out so the handler runs unlocked; it may call emit or set_menu on the handle, which
    // take this same mutex. The id is passed on without being looked up in the menu.
    handler = app_->menu_handler_;
  }
  if (handler) handler(*app_, id);
}

AppHandle& HeadlessShell::app() { return *app_; }
std::shared_ptr<AppHandle> HeadlessShell::app_ptr() { return app_; }

std::optional<int> HeadlessShell::exit_code() const {
  std::lock_guard lock(app_->mutex_);
  return app_->exit_code_;
}

}  // namespace kestrune::shell
