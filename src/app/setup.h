#pragma once

#include <expected>
#include <string>

#include "shell/app_handle.h"

namespace kestrune::app {

// Called once by the shell while it builds the application, before any command: builds the
// application state, registers every managed state, opens the stores and installs the menu.
// Only a failure to build or install the menu bar is returned.
std::expected<void, std::string> setup(shell::AppHandle& app);

// Called once the window loop is over, before the process exits: ends the services whose threads
// would otherwise still run while the statics they use are freed (the remote bridge).
void stop_services();

}  // namespace kestrune::app
