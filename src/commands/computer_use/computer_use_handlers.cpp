// The computer-use commands' handlers: each binds its arguments and states to its body.
#include "commands/computer_use/computer_use_command_table.h"
#include "commands/computer_use/computer_use_commands.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::computer_use {

const shell::Command computer_use_start_command =
    shell::bind<[](const ComputerUseStartArgs& args, state::AppState& state, shell::AppHandle& app) {
      return computer_use_start(args, state, app);
    }>;
const shell::Command computer_use_stop_command =
    shell::bind<[](const ComputerUseStopArgs& args, state::AppState& state) { return computer_use_stop(args, state); }>;
const shell::Command check_browser_available_command = shell::bind<[] { return check_browser_available(); }>;

}  // namespace kestrune::commands::computer_use
