#pragma once
#include "tool_resolver/resolver.h"

namespace tool_code_exec {

// The library's defaults plus the interpreter and compiler locations of the nine languages.
tool_resolver::ToolResolver code_exec_resolver();

}  // namespace tool_code_exec
