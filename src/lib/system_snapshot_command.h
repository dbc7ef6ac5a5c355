#pragma once
// Handler of "generate_system_snapshot" (asynchronous, no arguments).

#include "shell/call.h"

namespace kestrune::lib {

void handle_generate_system_snapshot(shell::Call call);

}  // namespace kestrune::lib
