/*
 * Ties each agent tool of the task board to its definition, its handler and, for the tools that
 * change the board, the function that words its approval question. The rows are constant data
 * holding function pointers, so including this header runs nothing. A new tool needs its
 * declaration here as well as its row.
 */
#pragma once
// The agents' task board tools on the sandbox's board: list, get, create, update and annotate.
// The area's slice of the tool table.

#include "commands/tasks/board_agent_tools.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::tasks {

agent::catalogue::ToolDefinition task_create_definition(), task_update_definition(), task_list_definition(),
    task_get_definition(), task_add_note_definition();
agent::tools::ToolApprovalText task_create_question(const agent::tools::ApprovalArgs& arguments),
    task_update_question(const agent::tools::ApprovalArgs& arguments),
    task_add_note_question(const agent::tools::ApprovalArgs& arguments);

namespace tool_slice {
using enum agent::tools::ToolPermission;
using agent::tools::OfferedList;
using agent::tools::bind;
}  // namespace tool_slice

// A null question marks the two tools that only read, task_list and task_get. The number beside
// task_board runs from 0 to 4 without a repeat and is independent of row order: task_create has 0
// though it stands third.
inline constexpr agent::tools::ToolEntry kAgentTools[] = {
    {"task_list", "tasks", "List Tasks", tool_slice::allowed, nullptr, &task_list_definition,
     {tool_slice::OfferedList::task_board, 2}, 87, tool_slice::bind<&task_list_tool>},
    {"task_get", "tasks", "Get Task", tool_slice::allowed, nullptr, &task_get_definition,
     {tool_slice::OfferedList::task_board, 3}, 88, tool_slice::bind<&task_get_tool>},
    {"task_create", "tasks", "Create Task", tool_slice::allowed, &task_create_question, &task_create_definition,
     {tool_slice::OfferedList::task_board, 0}, 89, tool_slice::bind<&task_create_tool>},
    {"task_update", "tasks", "Update Task", tool_slice::allowed, &task_update_question, &task_update_definition,
     {tool_slice::OfferedList::task_board, 1}, 90, tool_slice::bind<&task_update_tool>},
    {"task_add_note", "tasks", "Add Note", tool_slice::allowed, &task_add_note_question, &task_add_note_definition,
     {tool_slice::OfferedList::task_board, 4}, 91, tool_slice::bind<&task_add_note_tool>},
};

}  // namespace kestrune::commands::tasks
