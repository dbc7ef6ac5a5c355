// The shared task board: create, update, list, get and annotate tasks.
#include "tools/schema_builders.h"
#include "commands/agent/catalogue/catalogue_lists.h"

namespace kestrune::commands::agent::catalogue {
using namespace detail;

ToolList task_board_tools() {
  ToolList list;
  list.reserve(5);
  list.push_back(function_tool(
      "task_create",
      "Create a new task on the shared task board. Use to break down work into actionable items for the execution "
      "agent.",
      {{"assignee", param("string", "Who should handle this task (default: agent)", {"planning", "agent", "user"})},
       {"depends_on", array("IDs of tasks this depends on", items_of("string"))},
       {"description", param("string", "Detailed task description with acceptance criteria")},
       {"priority", param("string", "Task priority (default: medium)", {"low", "medium", "high", "critical"})},
       {"tags", array("Tags for categorization", items_of("string"))},
       {"title", param("string", "Short task title")}},
      Required{"title"}));
  list.push_back(function_tool(
      "task_update", "Update a task on the shared board. Use to change status, priority, assignee, or other fields.",
      {{"assignee", bare_enum("string", {"planning", "agent", "user"})},
       {"depends_on", array_without_description(items_of("string"))},
       {"description", bare("string")},
       {"id", param("string", "Task ID (or prefix)")},
       {"priority", bare_enum("string", {"low", "medium", "high", "critical"})},
       {"status", bare_enum("string", {"todo", "in_progress", "done", "blocked"})},
       {"tags", array_without_description(items_of("string"))},
       {"title", bare("string")}},
      Required{"id"}));
  list.push_back(function_tool(
      "task_list", "List all tasks on the shared board with their status, priority, and assignee.", {}, Required{}));
  list.push_back(function_tool("task_get", "Get full details of a specific task by ID (or prefix).",
                               {{"id", param("string", "Task ID (or prefix)")}}, Required{"id"}));
  list.push_back(
      function_tool("task_add_note",
                    "Add a note to a task. Notes are append-only — use for progress updates, blockers, or decisions.",
                    {{"id", param("string", "Task ID (or prefix)")}, {"note", param("string", "Note content")}},
                    Required{"id", "note"}));
  return list;
}

}  // namespace kestrune::commands::agent::catalogue
