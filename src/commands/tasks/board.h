#pragma once
// A sandbox's task board: one file "{sandbox}/.kestrune/tasks/board.jsonl", a task per line as
// compact JSON. Every change loads the whole board, changes it and saves it whole, under one lock
// per board file, so agents' tools and the page's commands never lose each other's changes.

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/records.h"

namespace kestrune::commands::tasks {

struct TaskItem {
  std::string id;
  std::string title;
  std::string description;
  std::string status;
  std::string priority;
  std::string assignee;
  std::vector<std::string> tags;
  std::vector<std::string> depends_on;
  std::vector<std::string> notes;
  std::string created_at;
  std::string updated_at;
};
// Boards written before the keys settled used "depends_on", "created" and "updated"; they still load.
inline auto describe(records::For<TaskItem> r) {
  using R = TaskItem;
  return r.record("TaskItem", r.required("id", &R::id), r.required("title", &R::title),
                  r.required("description", &R::description), r.required("status", &R::status),
                  r.required("priority", &R::priority), r.required("assignee", &R::assignee),
                  r.required("tags", &R::tags), r.required("dependsOn", &R::depends_on).alias("depends_on"),
                  r.required("notes", &R::notes), r.required("createdAt", &R::created_at).alias("created"),
                  r.required("updatedAt", &R::updated_at).alias("updated"));
}

// The partial change of task_update's `updates`: a field present replaces the task's.
struct TaskUpdate {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> status;
  std::optional<std::string> priority;
  std::optional<std::string> assignee;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::vector<std::string>> depends_on;
};
inline auto describe(records::For<TaskUpdate> r) {
  using R = TaskUpdate;
  return r.record("TaskUpdate", r.optional("title", &R::title), r.optional("description", &R::description),
                  r.optional("status", &R::status), r.optional("priority", &R::priority),
                  r.optional("assignee", &R::assignee), r.optional("tags", &R::tags),
                  r.optional("dependsOn", &R::depends_on));
}

// The sandbox folder joined with .kestrune/tasks/board.jsonl; touches nothing.
std::filesystem::path board_path(const std::string& sandbox_path);

// Held from load to save of one board (by its resolved path).
class BoardLock {
 public:
  explicit BoardLock(const std::filesystem::path& board);

 private:
  std::unique_lock<std::mutex> lock_;
};

// The board in file order. A missing file is an empty board; a line that is no TaskItem is
// skipped; an unreadable file or one that is not UTF-8 fails with "Failed to read task board: ".
// The sandbox must be an existing folder whose .kestrune/tasks lies inside it.
std::expected<std::vector<TaskItem>, std::string> load_board(const std::string& sandbox_path);
// Rewrites the board whole, atomically.
std::expected<void, std::string> save_board(const std::string& sandbox_path, const std::vector<TaskItem>& tasks);

// The resolved board file, for the lock; the same errors as load_board.
std::expected<std::filesystem::path, std::string> resolved_board(const std::string& sandbox_path);

// The first task whose id begins with `id`; an empty id matches none.
const TaskItem* find_task(const std::vector<TaskItem>& tasks, const std::string& id);
std::string not_found(const std::string& id);

// The agent's board tools: a text for the model or an error text.
std::expected<std::string, std::string> task_list(const std::string& sandbox_path);
std::expected<std::string, std::string> task_get(const nlohmann::json& arguments, const std::string& sandbox_path);
std::expected<std::string, std::string> task_create(const nlohmann::json& arguments, const std::string& sandbox_path);
std::expected<std::string, std::string> task_update(const nlohmann::json& arguments, const std::string& sandbox_path);
std::expected<std::string, std::string> task_add_note(const nlohmann::json& arguments,
                                                      const std::string& sandbox_path);

// task_create's work, answering the task it made.
std::expected<TaskItem, std::string> create_task(const nlohmann::json& arguments, const std::string& sandbox_path);

}  // namespace kestrune::commands::tasks
