#pragma once
// A headless application for the account commands: the real dispatch, a fresh AppState built
// from the current environment, and whatever further managed states a test registers.

#include <functional>
#include <memory>
#include <stdexcept>

#include "app/dispatch.h"
#include "shell/headless_shell.h"
#include "state/app_state.h"

namespace kestrune::testing {

struct AccountShell {
  std::unique_ptr<shell::HeadlessShell> shell;
  std::shared_ptr<state::AppState> state;

  shell::Reply invoke(std::string_view command, nlohmann::json payload = nlohmann::json::object()) {
    return shell->invoke(command, std::move(payload));
  }
};

// A headless application answering through `handler`, with a fresh AppState; `extra` runs inside
// the set-up hook, for tests that manage more states.
inline AccountShell make_shell_with(shell::CommandHandler handler,
                                    std::function<void(shell::AppHandle&)> extra = {}) {
  AccountShell built;
  built.state = state::AppState::create();
  shell::AppBuilder builder;
  builder.handler(std::move(handler));
  builder.on_setup([&built, extra](shell::AppHandle& app) -> std::expected<void, std::string> {
    app.manage(built.state);
    if (extra) extra(app);
    return {};
  });
  auto shell = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  if (!shell) throw std::runtime_error(shell.error());
  built.shell = std::move(*shell);
  return built;
}

// The real dispatch with every command of the program.
inline AccountShell make_account_shell(std::function<void(shell::AppHandle&)> extra = {}) {
  return make_shell_with(app::invoke_handler, std::move(extra));
}

}  // namespace kestrune::testing
