#pragma once
// Registers the executor branches built on this build's services: files and edits, commands and
// code, screenshots and charts, and the memory tools.

#include "tools/executor.h"

namespace kestrune::commands::agent::executor_tools {

// False when any of the names already had a branch.
bool register_executor_tools(tools::ToolExecutor& executor);

}  // namespace kestrune::commands::agent::executor_tools
