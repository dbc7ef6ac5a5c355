#include "commands/agent/executor_tools/task_board.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "base/dates.h"
#include "commands/agent/tools/tool_arguments.h"

namespace kestrune::commands::agent::executor_tools::tasks {
namespace {

namespace fs = std::filesystem;
namespace args = tools::args;

std::string os_text() { return std::error_code(errno, std::generic_category()).message(); }

std::string now_text() {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  return base::format_utc_iso8601(now.time_since_epoch().count());
}

std::string new_id() {
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<std::uint64_t> bits;
  const auto a = bits(engine);
  const auto b = bits(engine);
  // A version 4 UUID.
  char text[40];
  std::snprintf(text, sizeof text, "%08llx-%04llx-4%03llx-%04llx-%012llx", static_cast<unsigned long long>(a >> 32),
                static_cast<unsigned long long>((a >> 16) & 0xffff), static_cast<unsigned long long>(a & 0xfff),
                static_cast<unsigned long long>(((b >> 48) & 0x3fff) | 0x8000),
                static_cast<unsigned long long>(b & 0xffffffffffffULL));
  return text;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

std::expected<std::vector<TaskItem>, std::string> load(const std::string& sandbox_path) {
  std::vector<TaskItem> items;
  const auto path = board_path(sandbox_path);
  std::error_code error;
  if (!fs::exists(path, error)) return items;
  std::ifstream in(path);
  if (!in) return std::unexpected("Failed to read task board: " + os_text());
  std::string line;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto item = records::from_text<TaskItem>(line);
    if (!item) return std::unexpected("Failed to read task board: " + item.error());
    items.push_back(std::move(*item));
  }
  if (in.bad()) return std::unexpected("Failed to read task board: " + os_text());
  return items;
}

std::expected<void, std::string> save(const std::string& sandbox_path, const std::vector<TaskItem>& items) {
  const auto path = board_path(sandbox_path);
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) return std::unexpected("Failed to create tasks dir: " + error.message());
  std::string text;
  for (const auto& item : items) {
    auto line = records::try_to_text(item);
    if (!line) return std::unexpected("JSON error: " + line.error());
    text += *line + "\n";
  }
  // Written beside the board and renamed over it, so a failed write never leaves half a board.
  const auto temporary = fs::path(path).concat(".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected("Failed to create task board file: " + os_text());
    out << text;
    out.close();
    if (!out) return std::unexpected("Failed to write task: " + os_text());
  }
  fs::rename(temporary, path, error);
  if (error) return std::unexpected("Failed to write task: " + error.message());
  return {};
}

std::optional<std::string> required_text(const nlohmann::json& arguments, std::string_view key) {
  auto text = args::optional_text(arguments, key);
  if (!text || text->empty()) return std::nullopt;
  return text;
}

TaskItem* find(std::vector<TaskItem>& items, const std::string& id) {
  for (auto& item : items) {
    if (item.id.starts_with(id)) return &item;
  }
  return nullptr;
}

std::string not_found(const std::string& id) { return "No task found matching id '" + id + "'"; }

bool has_list(const nlohmann::json& arguments, std::string_view key) { return args::value(arguments, key).is_array(); }

}  // namespace

fs::path board_path(const std::string& sandbox_path) {
  return fs::path(sandbox_path) / ".kestrune" / "tasks" / "board.jsonl";
}

std::expected<std::string, std::string> task_list(const std::string& sandbox_path) {
  auto items = load(sandbox_path);
  if (!items) return std::unexpected(items.error());
  if (items->empty()) return "No tasks on the board.";
  std::string out = "Task Board (" + std::to_string(items->size()) + " tasks):\n";
  for (const auto& item : *items) {
    out += "  [" + item.status + "] " + item.id.substr(0, 8) + " | " + item.title + " | priority:" + item.priority +
           " | assignee:" + item.assignee;
    if (!item.depends_on.empty()) out += " [blocked by: " + joined(item.depends_on) + "]";
    if (!item.notes.empty()) out += " (" + std::to_string(item.notes.size()) + " notes)";
    out += "\n";
  }
  return out;
}

std::expected<std::string, std::string> task_get(const nlohmann::json& arguments, const std::string& sandbox_path) {
  const auto id = required_text(arguments, "id");
  if (!id) return std::unexpected(std::string("task_get requires 'id'"));
  auto items = load(sandbox_path);
  if (!items) return std::unexpected(items.error());
  const auto* item = find(*items, *id);
  if (!item) return std::unexpected(not_found(*id));
  std::string out = "Task: " + item->title + "\nID: " + item->id + "\nStatus: " + item->status +
                    " | Priority: " + item->priority + " | Assignee: " + item->assignee + "\n";
  if (!item->description.empty()) out += "Description: " + item->description + "\n";
  if (!item->tags.empty()) out += "Tags: " + joined(item->tags) + "\n";
  if (!item->depends_on.empty()) out += "Depends on: " + joined(item->depends_on) + "\n";
  if (!item->notes.empty()) {
    out += "Notes (" + std::to_string(item->notes.size()) + "):\n";
    for (std::size_t i = 0; i < item->notes.size(); ++i)
      out += "  " + std::to_string(i + 1) + ". " + item->notes[i] + "\n";
  }
  out += "Created: " + item->created + " | Updated: " + item->updated;
  return out;
}

std::expected<std::string, std::string> task_create(const nlohmann::json& arguments, const std::string& sandbox_path) {
  const auto title = required_text(arguments, "title");
  if (!title) return std::unexpected(std::string("task_create requires 'title'"));
  auto items = load(sandbox_path);
  if (!items) return std::unexpected(items.error());
  TaskItem item;
  item.id = new_id();
  item.title = *title;
  item.description = args::text(arguments, "description");
  item.priority = args::text(arguments, "priority", "medium");
  item.assignee = args::text(arguments, "assignee", "agent");
  item.tags = args::text_list(arguments, "tags");
  item.depends_on = args::text_list(arguments, "depends_on");
  item.created = item.updated = now_text();
  const auto id = item.id;
  items->push_back(std::move(item));
  if (auto saved = save(sandbox_path, *items); !saved) return std::unexpected(saved.error());
  const auto* created = find(*items, id);
  if (!created) return std::unexpected(std::string("Task creation failed"));
  return "Created task '" + created->title + "' (id: " + created->id.substr(0, 8) + ", status: todo)";
}

std::expected<std::string, std::string> task_update(const nlohmann::json& arguments, const std::string& sandbox_path) {
  const auto id = required_text(arguments, "id");
  if (!id) return std::unexpected(std::string("task_update requires 'id'"));
  auto items = load(sandbox_path);
  if (!items) return std::unexpected(items.error());
  auto* item = find(*items, *id);
  if (!item) return std::unexpected(not_found(*id));
  if (auto v = args::optional_text(arguments, "title")) item->title = *v;
  if (auto v = args::optional_text(arguments, "description")) item->description = *v;
  if (auto v = args::optional_text(arguments, "status")) item->status = *v;
  if (auto v = args::optional_text(arguments, "priority")) item->priority = *v;
  if (auto v = args::optional_text(arguments, "assignee")) item->assignee = *v;
  if (has_list(arguments, "tags")) item->tags = args::text_list(arguments, "tags");
  if (has_list(arguments, "depends_on")) item->depends_on = args::text_list(arguments, "depends_on");
  item->updated = now_text();
  const auto full_id = item->id;
  if (auto saved = save(sandbox_path, *items); !saved) return std::unexpected(saved.error());
  const auto* updated = find(*items, full_id);
  if (!updated) return std::unexpected(std::string("Task not found after update"));
  return "Updated task '" + updated->title + "' (status: " + updated->status + ")";
}

std::expected<std::string, std::string> task_add_note(const nlohmann::json& arguments,
                                                      const std::string& sandbox_path) {
  const auto id = required_text(arguments, "id");
  if (!id) return std::unexpected(std::string("task_add_note requires 'id'"));
  const auto note = required_text(arguments, "note");
  if (!note) return std::unexpected(std::string("task_add_note requires 'note'"));
  auto items = load(sandbox_path);
  if (!items) return std::unexpected(items.error());
  auto* item = find(*items, *id);
  if (!item) return std::unexpected(not_found(*id));
  item->notes.push_back(*note);
  item->updated = now_text();
  const auto title = item->title;
  if (auto saved = save(sandbox_path, *items); !saved) return std::unexpected(saved.error());
  return "Added note to task '" + title + "'";
}

}  // namespace kestrune::commands::agent::executor_tools::tasks
