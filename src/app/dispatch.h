#pragma once

#include <string_view>

#include "shell/call.h"
#include "shell/command.h"

namespace kestrune::app {

using shell::CommandEntry;

// The application's command handler: starts the handler of a known command with the call and
// returns true; returns false for an unknown name and leaves the call untouched.
bool invoke_handler(shell::Call& call);

// Whether the page may have a call of `command` answered before the set-up step ends: the model
// and template catalogues, built into the program, read no store and no set-up state.
bool answerable_during_setup(std::string_view command);

// Starts one entry's handler with the call: inline for a synchronous entry, as a detached task
// for an asynchronous one. An exception escaping the handler answers the call with its text.
void start_command(const CommandEntry& entry, shell::Call call);

}  // namespace kestrune::app
