#pragma once
// The page's task board commands: the same board the agents' tools keep, answered as records.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/tasks/board.h"

namespace kestrune::commands::tasks {

struct TaskCreateArgs {
  std::string sandbox_path;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> priority;
  std::optional<std::string> assignee;
  std::optional<std::vector<std::string>> tags;
};
inline auto describe(records::For<TaskCreateArgs> r) {
  using R = TaskCreateArgs;
  return r.record("TaskCreateArgs", r.required("sandboxPath", &R::sandbox_path), r.required("title", &R::title),
                  r.defaulted("description", &R::description), r.defaulted("priority", &R::priority),
                  r.defaulted("assignee", &R::assignee), r.defaulted("tags", &R::tags));
}

struct TaskIdArgs {
  std::string sandbox_path;
  std::string id;
};
inline auto describe(records::For<TaskIdArgs> r) {
  return r.record("TaskBoardIdArgs", r.required("sandboxPath", &TaskIdArgs::sandbox_path),
                  r.required("id", &TaskIdArgs::id));
}

struct TaskUpdateArgs {
  std::string sandbox_path;
  std::string id;
  TaskUpdate updates;
};
inline auto describe(records::For<TaskUpdateArgs> r) {
  return r.record("TaskUpdateArgs", r.required("sandboxPath", &TaskUpdateArgs::sandbox_path),
                  r.required("id", &TaskUpdateArgs::id), r.required("updates", &TaskUpdateArgs::updates));
}

struct TaskListArgs {
  std::string sandbox_path;
};
inline auto describe(records::For<TaskListArgs> r) {
  return r.record("TaskListArgs", r.required("sandboxPath", &TaskListArgs::sandbox_path));
}

std::expected<TaskItem, std::string> task_create_command_body(const TaskCreateArgs& args);
std::expected<TaskItem, std::string> task_get_command_body(const TaskIdArgs& args);
std::expected<TaskItem, std::string> task_update_command_body(const TaskUpdateArgs& args);
std::expected<void, std::string> task_delete_command_body(const TaskIdArgs& args);
std::expected<std::vector<TaskItem>, std::string> task_list_command_body(const TaskListArgs& args);

}  // namespace kestrune::commands::tasks
