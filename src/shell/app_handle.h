#pragma once
// The running application as commands and plugins see it: managed state, events toward the
// page, the menu, folders and process control. The window shell and the headless shell each
// implement it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/context.h"
#include "shell/managed_state.h"
#include "shell/menu.h"

namespace kestrune::shell {

class AppHandle : public std::enable_shared_from_this<AppHandle> {
 public:
  explicit AppHandle(ShellContext context) : context_(std::move(context)) {}
  virtual ~AppHandle() = default;

  const ShellContext& context() const { return context_; }

  template <class T>
  bool manage(std::shared_ptr<T> value) {
    return states_.manage(std::move(value));
  }
  template <class T>
  std::shared_ptr<T> state() const {
    return states_.get<T>();
  }

  // Sends a named event with its JSON payload (text) to every listener of every page.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
  // Delivers a JSON value (text) to the page-side channel with this number.
  virtual void send_to_channel(std::uint32_t channel_id, std::string payload_json) = 0;

  virtual std::expected<void, std::string> set_menu(MenuBar menu, MenuEventHandler handler) = 0;

  // Opens the windows now, during the set-up step, so that their web processes start and their
  // pages load while the step goes on waiting (for the database, say). No page message is
  // handled before the step ends. A shell without windows, or whose windows are open, does
  // nothing.
  virtual void open_windows_now() {}

  // Runs `work` to its end, for the set-up step. A shell with windows runs it on a thread of its
  // own and keeps the windows live meanwhile (drawn, their pages loading); page messages wait
  // until the set-up step ends. Any other shell runs it here.
  virtual void wait_with_windows_live(const std::function<void()>& work) { work(); }

  // Ends the event loop; the process exits with `code`.
  virtual void exit(int code) = 0;
  virtual void restart() = 0;

  // The per-application data folder: $XDG_DATA_HOME (or ~/.local/share) joined with the
  // application identifier. Nothing when neither can be found.
  std::optional<std::filesystem::path> app_data_dir() const;

 protected:
  // For a handle that stands in for another: the same managed states.
  void share_states_of(const AppHandle& other) { states_.share_from(other.states_); }

 private:
  ShellContext context_;
  StateRegistry states_;
};

}  // namespace kestrune::shell
