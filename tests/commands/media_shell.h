#pragma once
// A headless application that answers only the gallery, media and artifact commands (so their
// tests need not link every area), with a fresh AppState and whatever further managed states a
// test registers.

#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>

#include "commands/account_shell.h"
#include "commands/artifacts/artifact_command_table.h"
#include "commands/gallery/gallery_command_table.h"
#include "commands/media/media_command_table.h"
#include "runtime/task_pool.h"
#include "shell/headless_shell.h"
#include "state/app_state.h"

namespace kestrune::testing {

inline bool run_in(std::span<const shell::CommandEntry> table, shell::Call& call) {
  auto found = std::ranges::find(table, call.command, &shell::CommandEntry::name);
  if (found == table.end()) return false;
  if (found->kind == shell::Kind::Sync) {
    found->command->run(std::move(call));
  } else {
    runtime::spawn([run = found->command->run, call = std::move(call)]() mutable { run(std::move(call)); },
                   std::string(found->name));
  }
  return true;
}

inline bool media_commands_only(shell::Call& call) {
  return run_in(commands::gallery::kCommands, call) || run_in(commands::media::kCommands, call) ||
         run_in(commands::artifacts::kCommands, call);
}

inline AccountShell make_media_shell(std::function<void(shell::AppHandle&)> extra = {}) {
  AccountShell built;
  built.state = state::AppState::create();
  shell::AppBuilder builder;
  builder.handler(media_commands_only);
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
