#pragma once
// The agent's own file, edit and build tools, the slices of the tool table they make: the
// writers ask, but run unasked inside the sandbox; the readers run unasked. The old names
// (read_full_file, search_and_replace_in_file) are the router's aliases of the tools they run as.

#include "commands/agent/catalogue/agent_tool_definitions.h"
#include "commands/agent/executor_tools/build_scripts.h"
#include "commands/agent/executor_tools/document_tools.h"
#include "commands/agent/executor_tools/edit_branches.h"
#include "commands/agent/executor_tools/file_tools.h"
#include "commands/agent/executor_tools/output_tools.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::agent::executor_tools {

tools::ToolApprovalText write_file_question(const tools::ApprovalArgs& arguments);
tools::ToolApprovalText edit_file_question(const tools::ApprovalArgs& arguments);
tools::ToolApprovalText replace_lines_question(const tools::ApprovalArgs& arguments);
tools::ToolApprovalText move_to_trash_question(const tools::ApprovalArgs& arguments);
tools::ToolApprovalText create_build_script_question(const tools::ApprovalArgs& arguments);
tools::ToolApprovalText take_screenshot_question(const tools::ApprovalArgs& arguments);

namespace tool_slice {
using enum tools::ToolPermission;
using enum tools::GuardRule;
using tools::OfferedList;
using tools::bind;
namespace definition = catalogue;
}  // namespace tool_slice

inline constexpr tools::ToolEntry kFileTools[] = {
    {.name = "read_file", .group = "file_ops", .label = "Read File", .tier = tool_slice::allowed,
     .arguments = &tool_slice::definition::read_file_definition, .offered = {tool_slice::OfferedList::agent, 2},
     .listed = 0, .run = tool_slice::bind<&read_file_tool>},
    {.name = "list_directory", .group = "file_ops", .label = "List Directory", .tier = tool_slice::allowed,
     .arguments = &tool_slice::definition::list_directory_definition, .offered = {tool_slice::OfferedList::agent, 4},
     .listed = 1, .run = tool_slice::bind<&list_directory_tool>},
    {.name = "search_code", .group = "file_ops", .label = "Search Code", .tier = tool_slice::allowed,
     .arguments = &tool_slice::definition::search_code_definition, .offered = {tool_slice::OfferedList::agent, 5},
     .listed = 2, .run = tool_slice::bind<&search_code_tool>},
    {.name = "write_file", .group = "file_ops", .label = "Write File", .tier = tool_slice::needs_approval,
     .approval = &write_file_question, .arguments = &tool_slice::definition::write_file_definition,
     .offered = {tool_slice::OfferedList::agent, 3}, .listed = 3, .run = tool_slice::bind<&write_file_tool>,
     .guard = tool_slice::asks_unless_sandboxed},
    {.name = "read_full_file", .tier = tool_slice::allowed},
};

inline constexpr tools::ToolEntry kEditTools[] = {
    {.name = "edit_file", .group = "code", .label = "Edit File", .tier = tool_slice::needs_approval,
     .approval = &edit_file_question, .arguments = &tool_slice::definition::edit_file_definition,
     .offered = {tool_slice::OfferedList::agent, 41}, .listed = 6, .run = tool_slice::bind<&edit_file_tool>,
     .guard = tool_slice::asks_unless_sandboxed},
    {.name = "replace_lines", .group = "code", .label = "Replace Lines", .tier = tool_slice::needs_approval,
     .approval = &replace_lines_question, .arguments = &tool_slice::definition::replace_lines_definition,
     .offered = {tool_slice::OfferedList::agent, 42}, .listed = 7, .run = tool_slice::bind<&replace_lines_tool>,
     .guard = tool_slice::asks_unless_sandboxed},
    {.name = "move_to_trash", .group = "code", .label = "Move to Trash", .tier = tool_slice::needs_approval,
     .approval = &move_to_trash_question, .arguments = &tool_slice::definition::move_to_trash_definition,
     .offered = {tool_slice::OfferedList::agent, 43}, .listed = 8, .run = tool_slice::bind<&move_to_trash_tool>,
     .guard = tool_slice::asks_unless_sandboxed},
    {.name = "search_and_replace_in_file", .tier = tool_slice::needs_approval, .approval = &edit_file_question,
     .guard = tool_slice::asks_unless_sandboxed},
    // Deprecated names still answered: a dry-run edit and a command with a time limit.
    {.name = "preview_edit", .tier = tool_slice::allowed, .run = tool_slice::bind<&preview_edit_tool>},
    {.name = "verify_build_or_test", .tier = tool_slice::needs_approval,
     .run = tool_slice::bind<&verify_build_or_test_tool>},
};

inline constexpr tools::ToolEntry kBuildTools[] = {
    {.name = "create_build_script", .group = "code", .label = "Create Build Script", .tier = tool_slice::needs_approval,
     .approval = &create_build_script_question, .arguments = &tool_slice::definition::create_build_script_definition,
     .offered = {tool_slice::OfferedList::agent, 44}, .listed = 9, .run = tool_slice::bind<&create_build_script_tool>,
     .guard = tool_slice::asks_unless_sandboxed},
    {.name = "render_visualization", .group = "visualization", .label = "Render Chart", .tier = tool_slice::allowed,
     .arguments = &tool_slice::definition::render_visualization_definition,
     .offered = {tool_slice::OfferedList::agent, 46}, .listed = 92, .run = tool_slice::bind<&render_visualization_tool>},
    {.name = "take_screenshot", .group = "visualization", .label = "Take Screenshot",
     .tier = tool_slice::needs_approval, .approval = &take_screenshot_question,
     .arguments = &tool_slice::definition::take_screenshot_definition, .offered = {tool_slice::OfferedList::agent, 45},
     .listed = 93, .run = tool_slice::bind<&take_screenshot_tool>},
    {.name = "prepare_document_data", .group = "document", .label = "Prepare Document", .tier = tool_slice::allowed,
     .arguments = &tool_slice::definition::prepare_document_data_definition,
     .offered = {tool_slice::OfferedList::agent, 13}, .listed = 95,
     .run = tool_slice::bind<&prepare_document_data_tool>},
};

}  // namespace kestrune::commands::agent::executor_tools
