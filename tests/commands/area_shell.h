#pragma once
// A headless application that knows only some areas' commands: the same calls, arguments and
// replies as the full dispatch, for tests that need not link every area of the program.

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "runtime/task_pool.h"
#include "shell/app_builder.h"
#include "shell/command.h"
#include "shell/headless_shell.h"
#include "state/app_state.h"

namespace kestrune::testing {

struct AreaShell {
  std::unique_ptr<shell::HeadlessShell> shell;
  std::shared_ptr<state::AppState> state;

  shell::Reply invoke(std::string_view command, nlohmann::json payload = nlohmann::json::object()) {
    return shell->invoke(command, std::move(payload));
  }
};

inline AreaShell make_area_shell(std::vector<std::span<const shell::CommandEntry>> areas,
                                 std::function<void(shell::AppHandle&)> extra = {}) {
  AreaShell built;
  built.state = state::AppState::create();
  shell::AppBuilder builder;
  builder.handler([areas](shell::Call& call) {
    for (const auto& area : areas) {
      auto found = std::find_if(area.begin(), area.end(), [&](const auto& e) { return e.name == call.command; });
      if (found == area.end()) continue;
      runtime::spawn([handler = found->command->run, call = std::move(call)]() mutable {
        shell::Resolver guard = call.resolver.share();
        try {
          handler(std::move(call));
        } catch (const std::exception& e) {
          guard.answer(shell::Reply::failure(e.what()));
        }
      });
      return true;
    }
    return false;
  });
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

}  // namespace kestrune::testing
