#pragma once
// What the run step hands to a shell: plugins in registration order, the set-up hook and the
// command handler.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/call.h"
#include "shell/ipc_router.h"

namespace kestrune::shell {

using SetupHook = std::function<std::expected<void, std::string>(AppHandle& app)>;

struct AppBuilder {
  PluginList plugins;
  SetupHook setup;
  CommandHandler invoke_handler;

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
};

}  // namespace kestrune::shell
