#pragma once
// Routes calls from the page: checks who calls and whether the call is allowed, hands plugin
// calls to their plugin and every other call to the application's command handler, and makes
// sure each call is answered exactly once. Shared by the window shell and the headless shell.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/call.h"
#include "shell/page_message.h"
#include "shell/plugin.h"

namespace kestrune::shell {

using PluginList = std::vector<std::shared_ptr<Plugin>>;

class IpcRouter {
 public:
  IpcRouter(std::shared_ptr<AppHandle> app, CommandHandler handler, PluginList plugins);

  // Routes one call. `respond` receives exactly one reply, possibly later and on another
  // thread.
  void invoke(std::string command, Payload payload, CallOrigin origin,
              Resolver::Respond respond) const;

  // Handles one raw message from a page: {"id": n, "cmd": name, "payload": value}. The reply
  // is delivered with the message's id; a message without a readable id is dropped.
  using Deliver = std::function<void(std::uint64_t id, const Reply& reply)>;
  void handle_message(std::string_view text, CallOrigin origin, Deliver deliver) const;

  const PluginList& plugins() const { return plugins_; }

  // While held, messages wait, and are handled in their order once released. The window shell
  // holds them during the set-up step. A call of a command `answerable` accepts needs nothing
  // the step makes and is handled at once. Main thread only.
  void hold_messages(std::function<bool(std::string_view command)> answerable = {}) const {
    holding_ = true;
    answerable_while_held_ = std::move(answerable);
  }
  void release_messages() const;

 private:
  struct HeldMessage {
    PageMessage message;
    CallOrigin origin;
    Deliver deliver;
  };

  void handle_read_message(PageMessage message, CallOrigin origin, Deliver deliver) const;

  // Why a call of `command` from `origin` is refused, if it is.
  std::optional<std::string> refusal(std::string_view command, const CallOrigin& origin) const;

  std::shared_ptr<AppHandle> app_;
  CommandHandler handler_;
  PluginList plugins_;
  // Mutable: the shells hold a const router; this is the window shell's start-up gate.
  mutable bool holding_ = false;
  mutable std::vector<HeldMessage> held_;
  mutable std::function<bool(std::string_view)> answerable_while_held_;
};

// True when `url` belongs to the application's own page.
bool is_app_origin(std::string_view url);

}  // namespace kestrune::shell
