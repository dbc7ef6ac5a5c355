#pragma once
// The main catalogue is assembled from these groups, in this order; the installed tool table
// brings the rest at their places (tools/tool_table.h).

#include "tools/tool_definition.h"

namespace kestrune::commands::agent::catalogue::detail {

void append_file_tools(ToolList& list);
void append_document_tools(ToolList& list);
void append_loop_tools(ToolList& list);
void append_edit_tools(ToolList& list);
void append_build_tools(ToolList& list);
void append_command_tools(ToolList& list);

}  // namespace kestrune::commands::agent::catalogue::detail
