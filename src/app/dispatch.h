#pragma once

#include "shell/call.h"
#include "shell/command.h"

namespace kestrune::app {

using shell::CommandEntry;

// The application's command handler: starts the handler of a known command with the call and
// returns true; returns false for an unknown name and leaves the call untouched.
bool invoke_handler(shell::Call& call);

// Starts one entry's handler with the call: inline for a synchronous entry, as a detached task
// for an asynchronous one. An exception escaping the handler answers the call with its text.
void start_command(const CommandEntry& entry, shell::Call call);

}  // namespace kestrune::app
