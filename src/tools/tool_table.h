#pragma once
// The table of agent tools the application runs with: merged by src/app from the areas' slices
// and installed once at start-up, before the first call. Until then no tool is installed: the
// registry holds no tool, the offered lists no function tool, the guard asks about every call and the
// approval questions are the generic one.

#include <span>
#include <string_view>

#include "tools/tool_entry.h"

namespace kestrune::commands::agent::tools {

// Installs `table` (which outlives every call) and adds its bodies to the process's executor and
// router.
// Installing the same table again changes nothing.
void install_tool_table(std::span<const ToolEntry> table);

std::span<const ToolEntry> installed_tools();
// The installed entry of exactly this name, or null.
const ToolEntry* installed_tool(std::string_view name);
// The installed entry a call of `name` reaches: the one of exactly this name, else the family
// whose prefix begins it; or null.
const ToolEntry* called_tool(std::string_view name);

// Inserts the definitions of the installed tools offered in `which` at their places among the
// rows `list` already holds: `list` comes out ordered as the places say.
void insert_offered(catalogue::ToolList& list, OfferedList which);

}  // namespace kestrune::commands::agent::tools
