#pragma once
// The agent's own tools as the model is offered them: files, edits, commands and code, build
// scripts, screenshots, charts, documents, and the tools the loop runs itself. Their entries in
// the tool table point here.

#include "tools/tool_definition.h"

namespace kestrune::commands::agent::catalogue {

ToolDefinition read_file_definition(), write_file_definition(), list_directory_definition(),
    search_code_definition();
ToolDefinition edit_file_definition(), replace_lines_definition(), move_to_trash_definition();
ToolDefinition execute_command_definition(), execute_code_definition();
ToolDefinition create_build_script_definition(), take_screenshot_definition(), render_visualization_definition(),
    prepare_document_data_definition();
ToolDefinition spawn_sub_agent_definition(), start_research_definition(), request_pseudo_definition();

}  // namespace kestrune::commands::agent::catalogue
