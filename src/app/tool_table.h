#pragma once
// The application's table of agent tools, merged at compile time from every area's slice; the
// set-up step installs it (tools/tool_table.h).

#include <span>

#include "tools/tool_entry.h"

namespace kestrune::app {

// Every entry, in the order of the slices.
std::span<const commands::agent::tools::ToolEntry> tool_table();

// Installs the table for this process; the set-up step and stand-alone tests call it.
void install_tool_table();

}  // namespace kestrune::app
