#pragma once
// Registers the executor branches built on this build's services not yet declared in the tool
// table: the extension generator and family, the task board, search, cloud and plan files.

#include "tools/executor.h"

namespace kestrune::commands::agent::executor_tools {

// False when any of the names already had a branch.
bool register_executor_tools(tools::ToolExecutor& executor);

}  // namespace kestrune::commands::agent::executor_tools
