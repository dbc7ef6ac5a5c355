#pragma once
// Hands the skill library to the agent's skill tools.

#include "shell/app_handle.h"

namespace kestrune::app {

void connect_skill_library(shell::AppHandle& app);

}  // namespace kestrune::app
