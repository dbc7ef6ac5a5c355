#pragma once
// What the run step hands to a shell: plugins in registration order, the set-up hook and the
// command handler.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/call.h"
#include "shell/ipc_router.h"

namespace kestrune::shell {

using SetupHook = std::function<std::expected<void, std::string>(AppHandle& app)>;

struct AppBuilder {
  PluginList plugins;
  SetupHook setup;
  CommandHandler invoke_handler;
  // Commands a window's page may have answered while the set-up step still runs: those that
  // need nothing the step makes. None unless given.
  std::function<bool(std::string_view command)> answerable_during_setup;

  AppBuilder& plugin(std::shared_ptr<Plugin> plugin) {
    plugins.push_back(std::move(plugin));
    return *this;
  }
  AppBuilder& on_setup(SetupHook hook) {
    setup = std::move(hook);
    return *this;
  }
  AppBuilder& handler(CommandHandler handler) {
    invoke_handler = std::move(handler);
    return *this;
  }
  AppBuilder& answer_during_setup(std::function<bool(std::string_view command)> answerable) {
    answerable_during_setup = std::move(answerable);
    return *this;
  }
};

}  // namespace kestrune::shell
