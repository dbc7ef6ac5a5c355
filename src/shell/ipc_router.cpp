/*
 * Takes calls from a page, either as raw messages or directly through invoke, and brings each to a
 * plugin or to the application's command handler. A raw message is read first, may wait in a queue
 * while the router is held, and then goes through the same refusal check and dispatch as a direct
 * call. The check looks at the caller's origin before it asks the context's authority. Holding
 * affects raw messages only, and its state has no lock, so holding, releasing and message handling
 * belong on one thread.
 */
#include "shell/ipc_router.h"

#include <spdlog/spdlog.h>

#include "shell/app_handle.h"
#include "shell/command_args.h"
#include "shell/page_message.h"
#include "shell/untrusted_log.h"

namespace kestrune::shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

std::string not_allowed(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

// Lines about what a page sent, shared by every router of the process.
LogThrottle& page_log_throttle() {
  static LogThrottle throttle(20, std::chrono::seconds(10));
  return throttle;
}

template <class... Args>
void warn_about_page(spdlog::format_string_t<Args...> format, Args&&... args) {
  // Receives the number of lines suppressed earlier, so that the next line let through can first
  // report the gap.
  std::size_t held_back = 0;
  if (!page_log_throttle().allow(held_back)) return;
  if (held_back > 0) spdlog::warn("[shell] {} more lines about page messages were not written", held_back);
  spdlog::warn(format, std::forward<Args>(args)...);
}

}  // namespace

bool is_app_origin(std::string_view url) {
  if (!url.starts_with(kAppOrigin)) return false;
  std::string_view rest = url.substr(kAppOrigin.size());
  // A matching prefix is not enough, because a longer host name could begin with the same text.
  // The origin must end there or be followed by a path, query or fragment: origin + "/index.html"
  // passes, origin + ".example" does not.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

IpcRouter::IpcRouter(std::shared_ptr<AppHandle> app, CommandHandler handler, PluginList plugins)
    : app_(std::move(app)), handler_(std::move(handler)), plugins_(std::move(plugins)) {}

std::optional<std::string> IpcRouter::refusal(std::string_view command, const CallOrigin& origin) const {
  // A page from anywhere else (a remote site that ended up in the window, or a frame inside our
  // page) reaches nothing.
  if (!is_app_origin(origin.url)) {
    warn_about_page("[shell] refused {} from a foreign origin", log_excerpt(command));
    return not_allowed(command);
  }
  // Without an authority in the context, the origin check above alone decides.
  if (const auto& authority = app_->context().authority) {
    return authority->refuse(command, origin.window, origin.url);
  }
  return std::nullopt;
}

void IpcRouter::invoke(std::string command, Payload payload, CallOrigin origin,
                       Resolver::Respond respond) const {
  // The command is copied, not moved: the name views below point into it, and the "not found" text
  // at the end still needs it.
  Call call{command, std::move(payload), app_, Resolver(command, std::move(respond)),
            std::move(origin)};
  if (auto refused = refusal(call.command, call.origin)) return call.answer(Reply::failure(*refused));

  if (std::string_view name = command; name.starts_with(kPluginPrefix)) {
    name.remove_prefix(kPluginPrefix.size());
    auto bar = name.find('|');
    // For "plugin:store|get" the name is now "store|get" and the bar is at 5, giving "store" and
    // "get". Without a bar, substr takes the whole rest as the plugin name and the plugin's
    // command is empty.
    std::string_view plugin_name = name.substr(0, bar);
    std::string_view plugin_command = bar == std::string_view::npos ? "" : name.substr(bar + 1);
    for (const auto& plugin : plugins_) {
      if (plugin->name() != plugin_name) continue;
      // The first plugin with a matching name decides. False means it does not know the command,
      // and the router answers for it; after true, the answer is left to the plugin.
      if (!plugin->handle(plugin_command, call)) {
        call.answer(Reply::failure("Command " + std::string(plugin_command) + " not found"));
      }
      return;
    }
    // A granted command whose service is not there (such as "plugin:visionml|removeBg").
    return call.answer(Reply::failure("Command " + std::string(plugin_command) + " not found"));
  }

  if (!handler_ || !handler_(call)) {
    call.answer(Reply::failure("Command " + command + " not found"));
  }
}

void IpcRouter::release_messages() const {
  holding_ = false;
  answerable_while_held_ = nullptr;
  // The queue is emptied into a temporary before the replay, so this loop does not depend on held_
  // while handlers run.
  for (auto& message : std::exchange(held_, {})) {
    handle_read_message(std::move(message.message), std::move(message.origin), std::move(message.deliver));
  }
}

void IpcRouter::handle_message(std::string_view text, CallOrigin origin, Deliver deliver) const {
  // Read before the gate, because the gate needs the command name to decide whether the call may
  // go ahead.
  PageMessage message = read_page_message(text);
  if (holding_) {
    // Only a well-formed call the set-up step cannot affect goes ahead of the held ones.
    const bool answerable = answerable_while_held_ && message.id && message.command && !message.fault &&
                            answerable_while_held_(*message.command);
    if (!answerable) {
      held_.push_back(HeldMessage{std::move(message), std::move(origin), std::move(deliver)});
      return;
    }
  }
  handle_read_message(std::move(message), std::move(origin), std::move(deliver));
}

void IpcRouter::handle_read_message(PageMessage message, CallOrigin origin, Deliver deliver) const {
  // Without an id there is nothing to address a reply to, so the message can only be logged and
  // dropped.
  if (!message.id) {
    warn_about_page("[shell] dropped a malformed message from the page");
    return;
  }
  const std::uint64_t id = *message.id;
  auto respond = [deliver = std::move(deliver), id](Reply reply) { deliver(id, reply); };
  if (message.fault) {
    // A text the reader refuses is answered with the reader's words, after the same checks as
    // any call of that command.
    if (!message.command) return respond(Reply::failure("invalid message: " + *message.fault));
    // The refusal comes before the details of the fault, so a caller who may not use the command
    // learns only that, not what was wrong with its arguments.
    if (auto refused = refusal(*message.command, origin)) return respond(Reply::failure(*refused));
    if (message.fault_key) {
      return respond(Reply::failure(invalid_args_text(*message.command, *message.fault_key, *message.fault)));
    }
    return respond(Reply::failure("invalid message: " + *message.fault));
  }
  if (!message.command) return respond(Reply::failure("invalid message: missing command name"));
  invoke(std::move(*message.command), std::move(message.payload), std::move(origin), std::move(respond));
}

}  // namespace kestrune::shell
