#include "commands/tasks/board_commands.h"

#include <algorithm>

namespace kestrune::commands::tasks {

std::expected<TaskItem, std::string> task_create_command_body(const TaskCreateArgs& args) {
  nlohmann::json arguments = {{"title", args.title},
                              {"description", args.description.value_or("")},
                              {"priority", args.priority.value_or("medium")},
                              {"assignee", args.assignee.value_or("user")},
                              {"tags", args.tags.value_or(std::vector<std::string>{})}};
  auto created = create_task(arguments, args.sandbox_path);
  if (!created) return std::unexpected(created.error());
  auto tasks = load_board(args.sandbox_path);
  if (!tasks) return std::unexpected(tasks.error());
  // Found by its whole id: another writer may have appended after it.
  auto found = std::ranges::find(*tasks, created->id, &TaskItem::id);
  if (found == tasks->end()) return std::unexpected(std::string("Task creation failed"));
  return *found;
}

std::expected<TaskItem, std::string> task_get_command_body(const TaskIdArgs& args) {
  auto tasks = load_board(args.sandbox_path);
  if (!tasks) return std::unexpected(tasks.error());
  const auto* found = find_task(*tasks, args.id);
  if (!found) return std::unexpected(not_found(args.id));
  return *found;
}

std::expected<TaskItem, std::string> task_update_command_body(const TaskUpdateArgs& args) {
  if (args.id.empty()) return std::unexpected(not_found(args.id));
  nlohmann::json arguments = {{"id", args.id}};
  const auto& u = args.updates;
  if (u.title) arguments["title"] = *u.title;
  if (u.description) arguments["description"] = *u.description;
  if (u.status) arguments["status"] = *u.status;
  if (u.priority) arguments["priority"] = *u.priority;
  if (u.assignee) arguments["assignee"] = *u.assignee;
  if (u.tags) arguments["tags"] = *u.tags;
  if (u.depends_on) arguments["depends_on"] = *u.depends_on;
  if (auto updated = task_update(arguments, args.sandbox_path); !updated) return std::unexpected(updated.error());
  auto tasks = load_board(args.sandbox_path);
  if (!tasks) return std::unexpected(tasks.error());
  const auto* found = find_task(*tasks, args.id);
  if (!found) return std::unexpected(std::string("Task not found after update"));
  return *found;
}

std::expected<void, std::string> task_delete_command_body(const TaskIdArgs& args) {
  auto board = resolved_board(args.sandbox_path);
  if (!board) return std::unexpected(board.error());
  BoardLock lock(*board);
  auto tasks = load_board(args.sandbox_path);
  if (!tasks) return std::unexpected(tasks.error());
  const auto before = tasks->size();
  if (!args.id.empty()) std::erase_if(*tasks, [&](const TaskItem& task) { return task.id.starts_with(args.id); });
  if (tasks->size() == before) return std::unexpected(not_found(args.id));
  return save_board(args.sandbox_path, *tasks);
}

std::expected<std::vector<TaskItem>, std::string> task_list_command_body(const TaskListArgs& args) {
  return load_board(args.sandbox_path);
}

}  // namespace kestrune::commands::tasks
