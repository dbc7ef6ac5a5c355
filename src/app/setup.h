#pragma once

#include <expected>
#include <string>

#include "shell/app_handle.h"

namespace kestrune::app {

// Called once by the shell while it builds the application, before any command: builds the
// application state, registers every managed state, opens the stores and installs the menu.
// Only a failure to build or install the menu bar is returned.
std::expected<void, std::string> setup(shell::AppHandle& app);

}  // namespace kestrune::app
