#include "app/dispatch.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>

#include "app/command_table.h"
#include "commands/models/model_command_table.h"
#include "runtime/task_pool.h"

namespace kestrune::app {
namespace {

// Runs a handler so that an exception escaping its body still answers the call with an error
// text instead of ending the process.
void run_guarded(shell::Handler handler, shell::Call call) {
  shell::Resolver guard = call.resolver.share();
  const std::string command = call.command;
  try {
    handler(std::move(call));
  } catch (const std::exception& e) {
    // A library's own text means nothing to the user and may quote what it was reading: the log
    // keeps it.
    spdlog::error("[dispatch] command {} failed: {}", command, e.what());
    guard.answer(shell::Reply::failure("command " + command + " failed"));
  } catch (...) {
    spdlog::error("[dispatch] command {} failed with an unknown exception", command);
    guard.answer(shell::Reply::failure("command " + command + " failed"));
  }
}

}  // namespace

void start_command(const CommandEntry& entry, shell::Call call) {
  if (entry.kind == Kind::Sync) return run_guarded(entry.command->run, std::move(call));
  std::string what = "command " + call.command;
  runtime::spawn([handler = entry.command->run, call = std::move(call)]() mutable {
    run_guarded(handler, std::move(call));
  }, std::move(what));
}

bool answerable_during_setup(std::string_view command) {
  return std::ranges::any_of(commands::models::kCommands,
                             [command](const CommandEntry& entry) { return entry.name == command; });
}

bool invoke_handler(shell::Call& call) {
  const CommandEntry* entry = find_command(call.command);
  if (!entry) return false;
  start_command(*entry, std::move(call));
  return true;
}

}  // namespace kestrune::app
