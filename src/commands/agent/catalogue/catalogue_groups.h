#pragma once
// The main catalogue is assembled from these groups, in this order; the installed tool table
// brings the rest at their places (tools/tool_table.h).

#include "tools/tool_definition.h"

namespace kestrune::commands::agent::catalogue::detail {

void append_batch_tools(ToolList& list);
void append_command_tools(ToolList& list);

}  // namespace kestrune::commands::agent::catalogue::detail
