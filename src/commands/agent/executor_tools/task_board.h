#pragma once
// The project's task board: one file "{project}/.kestrune/tasks/board.jsonl", a task per line as
// JSON. The board tools of the agent read and rewrite it whole.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/records.h"

namespace kestrune::commands::agent::executor_tools::tasks {

struct TaskItem {
  std::string id;
  std::string title;
  std::string description;
  std::string status = "todo";
  std::string priority = "medium";
  std::string assignee = "agent";
  std::vector<std::string> tags;
  std::vector<std::string> depends_on;
  std::vector<std::string> notes;
  std::string created;
  std::string updated;
};
inline auto describe(records::For<TaskItem> r) {
  using R = TaskItem;
  return r.record("TaskItem", r.required("id", &R::id), r.required("title", &R::title),
                  r.defaulted("description", &R::description), r.defaulted("status", &R::status),
                  r.defaulted("priority", &R::priority), r.defaulted("assignee", &R::assignee),
                  r.defaulted("tags", &R::tags), r.defaulted("depends_on", &R::depends_on),
                  r.defaulted("notes", &R::notes), r.defaulted("created", &R::created),
                  r.defaulted("updated", &R::updated));
}

std::filesystem::path board_path(const std::string& sandbox_path);

std::expected<std::string, std::string> task_list(const std::string& sandbox_path);
std::expected<std::string, std::string> task_get(const nlohmann::json& arguments, const std::string& sandbox_path);
std::expected<std::string, std::string> task_create(const nlohmann::json& arguments, const std::string& sandbox_path);
std::expected<std::string, std::string> task_update(const nlohmann::json& arguments, const std::string& sandbox_path);
std::expected<std::string, std::string> task_add_note(const nlohmann::json& arguments,
                                                      const std::string& sandbox_path);

}  // namespace kestrune::commands::agent::executor_tools::tasks
