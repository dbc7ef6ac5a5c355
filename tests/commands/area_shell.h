#pragma once
// A headless application that knows only some areas' commands, started as the program's dispatch
// starts them (in place or on the task pool by their kind, an escaping exception answered as a
// failure), for tests that need not link every area of the program.

#include <algorithm>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "commands/account_shell.h"
#include "runtime/task_pool.h"
#include "shell/command.h"

namespace kestrune::testing {

using AreaShell = AccountShell;

inline void run_guarded(shell::Handler handler, shell::Call call) {
  shell::Resolver guard = call.resolver.share();
  const std::string command = call.command;
  try {
    handler(std::move(call));
  } catch (const std::exception& e) {
    guard.answer(shell::Reply::failure("command " + command + " failed: " + e.what()));
  }
}

inline bool run_in_area(std::span<const shell::CommandEntry> area, shell::Call& call) {
  auto found = std::ranges::find(area, call.command, &shell::CommandEntry::name);
  if (found == area.end()) return false;
  if (found->kind == shell::Kind::Sync) {
    run_guarded(found->command->run, std::move(call));
  } else {
    runtime::spawn([run = found->command->run, call = std::move(call)]() mutable { run_guarded(run, std::move(call)); },
                   std::string(found->name));
  }
  return true;
}

inline AreaShell make_area_shell(std::vector<std::span<const shell::CommandEntry>> areas,
                                 std::function<void(shell::AppHandle&)> extra = {}) {
  return make_shell_with(
      [areas = std::move(areas)](shell::Call& call) {
        return std::ranges::any_of(areas, [&](const auto& area) { return run_in_area(area, call); });
      },
      std::move(extra));
}

}  // namespace kestrune::testing
