#include "shell/ipc_router.h"

#include <spdlog/spdlog.h>

#include "shell/app_handle.h"

namespace kestrune::shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

std::string not_allowed(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace

bool is_app_origin(std::string_view url) {
  if (!url.starts_with(kAppOrigin)) return false;
  std::string_view rest = url.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

IpcRouter::IpcRouter(std::shared_ptr<AppHandle> app, CommandHandler handler, PluginList plugins)
    : app_(std::move(app)), handler_(std::move(handler)), plugins_(std::move(plugins)) {}

void IpcRouter::invoke(std::string command, Payload payload, CallOrigin origin,
                       Resolver::Respond respond) const {
  Call call{command, std::move(payload), app_, Resolver(command, std::move(respond)),
            std::move(origin)};

  // A page from anywhere else (a remote site that ended up in the window) reaches nothing.
  if (!is_app_origin(call.origin.url)) {
    spdlog::warn("[shell] refused {} from a foreign origin", command);
    return call.answer(Reply::failure(not_allowed(command)));
  }
  if (const auto& authority = app_->context().authority) {
    if (auto refusal = authority->refuse(command, call.origin.window, call.origin.url)) {
      return call.answer(Reply::failure(*refusal));
    }
  }

  if (std::string_view name = command; name.starts_with(kPluginPrefix)) {
    name.remove_prefix(kPluginPrefix.size());
    auto bar = name.find('|');
    std::string_view plugin_name = name.substr(0, bar);
    std::string_view plugin_command = bar == std::string_view::npos ? "" : name.substr(bar + 1);
    for (const auto& plugin : plugins_) {
      if (plugin->name() != plugin_name) continue;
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

void IpcRouter::handle_message(std::string_view text, CallOrigin origin, Deliver deliver) const {
  nlohmann::json message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object() || !message.contains("id") || !message["id"].is_number_unsigned()) {
    spdlog::warn("[shell] dropped a malformed message from the page");
    return;
  }
  const std::uint64_t id = message["id"].get<std::uint64_t>();
  auto respond = [deliver, id](Reply reply) { deliver(id, reply); };
  const auto command = message.find("cmd");
  if (command == message.end() || !command->is_string()) {
    return respond(Reply::failure("invalid message: missing command name"));
  }
  Payload payload = nlohmann::json::object();
  if (auto body = message.find("payload"); body != message.end()) payload = std::move(*body);
  invoke(command->get<std::string>(), std::move(payload), std::move(origin), std::move(respond));
}

}  // namespace kestrune::shell
