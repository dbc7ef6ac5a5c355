#include "commands/tasks/board.h"

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <system_error>

#include "base/atomic_file.h"
#include "base/dates.h"
#include "base/real_path.h"
#include "base/utf8.h"
#include "base/uuid.h"

namespace kestrune::commands::tasks {
namespace {

namespace fs = std::filesystem;

std::string now_text() {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const auto seconds = now.time_since_epoch().count();
  return base::format_utc_iso8601(seconds < 0 ? 0 : seconds);
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// Tool arguments: a key counts only with a value of its type; anything else is absent.
std::optional<std::string> text_argument(const nlohmann::json& arguments, const char* key) {
  if (!arguments.is_object()) return std::nullopt;
  auto found = arguments.find(key);
  if (found == arguments.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<std::vector<std::string>> list_argument(const nlohmann::json& arguments, const char* key) {
  if (!arguments.is_object()) return std::nullopt;
  auto found = arguments.find(key);
  if (found == arguments.end() || !found->is_array()) return std::nullopt;
  std::vector<std::string> items;
  for (const auto& item : *found)
    if (item.is_string()) items.push_back(item.get<std::string>());
  return items;
}

// The tools' required texts: missing, not text or empty is refused.
std::optional<std::string> required_text(const nlohmann::json& arguments, const char* key) {
  auto text = text_argument(arguments, key);
  if (!text || text->empty()) return std::nullopt;
  return text;
}

TaskItem* find_mutable(std::vector<TaskItem>& tasks, const std::string& id) {
  return const_cast<TaskItem*>(find_task(tasks, id));
}

std::expected<fs::path, std::string> resolve(const std::string& sandbox_path) {
  if (sandbox_path.empty()) return std::unexpected(std::string("the sandbox path is empty"));
  std::error_code error;
  const auto sandbox = fs::canonical(sandbox_path, error);
  if (error) return std::unexpected(error.message());
  if (!fs::is_directory(sandbox, error)) return std::unexpected(std::string("the sandbox path is not a folder"));
  auto board = base::resolve_with_symlinks(sandbox / ".kestrune" / "tasks" / "board.jsonl");
  if (!board) return std::unexpected(board.error());
  // A link anywhere on the way must not carry the board out of the sandbox.
  if (!base::path_inside(*board, sandbox))
    return std::unexpected(std::string("the tasks folder lies outside the sandbox"));
  return *board;
}

// Loads, changes and saves one board under its lock; `change` answers what the caller answers.
template <class F>
auto with_board(const std::string& sandbox_path, F change) -> decltype(change(std::declval<std::vector<TaskItem>&>())) {
  auto board = resolve(sandbox_path);
  if (!board) return std::unexpected("Failed to read task board: " + board.error());
  BoardLock lock(*board);
  auto tasks = load_board(sandbox_path);
  if (!tasks) return std::unexpected(tasks.error());
  return change(*tasks);
}

}  // namespace

fs::path board_path(const std::string& sandbox_path) {
  return fs::path(sandbox_path) / ".kestrune" / "tasks" / "board.jsonl";
}

BoardLock::BoardLock(const fs::path& board) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::shared_ptr<std::mutex>> registry;
  std::shared_ptr<std::mutex> mutex;
  {
    std::lock_guard guard(registry_mutex);
    auto& slot = registry[board.string()];
    if (!slot) slot = std::make_shared<std::mutex>();
    mutex = slot;
  }
  // Boards are few and live as long as the program; the entry stays.
  lock_ = std::unique_lock(*mutex);
}

std::expected<fs::path, std::string> resolved_board(const std::string& sandbox_path) {
  auto board = resolve(sandbox_path);
  if (!board) return std::unexpected("Failed to read task board: " + board.error());
  return board;
}

std::expected<std::vector<TaskItem>, std::string> load_board(const std::string& sandbox_path) {
  auto board = resolved_board(sandbox_path);
  if (!board) return std::unexpected(board.error());
  std::vector<TaskItem> tasks;
  std::error_code error;
  (void)fs::status(*board, error);
  if (error || !fs::exists(*board)) return tasks;
  std::ifstream in(*board, std::ios::binary);
  if (!in) return std::unexpected("Failed to read task board: " + std::error_code(errno, std::generic_category()).message());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::unexpected(std::string("Failed to read task board: read error"));
  const std::string text = buffer.str();
  if (!base::is_valid_utf8(text))
    return std::unexpected(std::string("Failed to read task board: stream did not contain valid UTF-8"));
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const auto line = base::trim_whitespace(std::string_view(text).substr(start, end - start));
    if (!line.empty()) {
      if (auto task = records::from_text<TaskItem>(line)) tasks.push_back(std::move(*task));
    }
    start = end + 1;
  }
  return tasks;
}

std::expected<void, std::string> save_board(const std::string& sandbox_path, const std::vector<TaskItem>& tasks) {
  auto board = resolve(sandbox_path);
  if (!board) return std::unexpected("Failed to create tasks dir: " + board.error());
  std::error_code error;
  fs::create_directories(board->parent_path(), error);
  if (error) return std::unexpected("Failed to create tasks dir: " + error.message());
  std::string text;
  for (const auto& task : tasks) {
    auto line = records::try_to_text(task);
    if (!line) return std::unexpected("JSON error: " + line.error());
    text += *line;
    text += '\n';
  }
  auto written = base::write_file_atomically(
      *board, text, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  if (!written) {
    // Making the file (its temporary, or putting it in place) is creating the board file; the rest
    // is writing it. Both answer with the system's reason.
    const std::string& error = written.error();
    const auto reason = error.rfind(": ");
    const std::string system = reason == std::string::npos ? error : error.substr(reason + 2);
    if (error.starts_with("cannot create ") || error.starts_with("cannot replace "))
      return std::unexpected("Failed to create task board file: " + system);
    return std::unexpected("Failed to write task: " + system);
  }
  return {};
}

const TaskItem* find_task(const std::vector<TaskItem>& tasks, const std::string& id) {
  if (id.empty()) return nullptr;
  for (const auto& task : tasks)
    if (task.id.starts_with(id)) return &task;
  return nullptr;
}

std::string not_found(const std::string& id) { return "No task found matching id '" + id + "'"; }

std::expected<std::string, std::string> task_list(const std::string& sandbox_path) {
  auto items = load_board(sandbox_path);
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
  auto items = load_board(sandbox_path);
  if (!items) return std::unexpected(items.error());
  const auto* item = find_task(*items, *id);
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
  out += "Created: " + item->created_at + " | Updated: " + item->updated_at;
  return out;
}

std::expected<TaskItem, std::string> create_task(const nlohmann::json& arguments, const std::string& sandbox_path) {
  // Any text is a title, the empty one too; only a missing or non-text one is refused.
  const auto title = text_argument(arguments, "title");
  if (!title) return std::unexpected(std::string("task_create requires 'title'"));
  TaskItem item;
  item.id = base::uuid_v4_text();
  item.title = *title;
  item.description = text_argument(arguments, "description").value_or("");
  item.status = "todo";
  item.priority = text_argument(arguments, "priority").value_or("medium");
  item.assignee = text_argument(arguments, "assignee").value_or("agent");
  item.tags = list_argument(arguments, "tags").value_or(std::vector<std::string>{});
  item.depends_on = list_argument(arguments, "depends_on").value_or(std::vector<std::string>{});
  item.created_at = item.updated_at = now_text();
  return with_board(sandbox_path, [&](std::vector<TaskItem>& tasks) -> std::expected<TaskItem, std::string> {
    tasks.push_back(item);
    if (auto saved = save_board(sandbox_path, tasks); !saved) return std::unexpected(saved.error());
    return item;
  });
}

std::expected<std::string, std::string> task_create(const nlohmann::json& arguments, const std::string& sandbox_path) {
  auto created = create_task(arguments, sandbox_path);
  if (!created) return std::unexpected(created.error());
  return "Created task '" + created->title + "' (id: " + created->id.substr(0, 8) + ", status: todo)";
}

std::expected<std::string, std::string> task_update(const nlohmann::json& arguments, const std::string& sandbox_path) {
  const auto id = required_text(arguments, "id");
  if (!id) return std::unexpected(std::string("task_update requires 'id'"));
  return with_board(sandbox_path, [&](std::vector<TaskItem>& tasks) -> std::expected<std::string, std::string> {
    auto* item = find_mutable(tasks, *id);
    if (!item) return std::unexpected(not_found(*id));
    if (auto v = text_argument(arguments, "title")) item->title = *v;
    if (auto v = text_argument(arguments, "description")) item->description = *v;
    if (auto v = text_argument(arguments, "status")) item->status = *v;
    if (auto v = text_argument(arguments, "priority")) item->priority = *v;
    if (auto v = text_argument(arguments, "assignee")) item->assignee = *v;
    if (auto v = list_argument(arguments, "tags")) item->tags = std::move(*v);
    if (auto v = list_argument(arguments, "depends_on")) item->depends_on = std::move(*v);
    item->updated_at = now_text();
    const auto answer = "Updated task '" + item->title + "' (status: " + item->status + ")";
    if (auto saved = save_board(sandbox_path, tasks); !saved) return std::unexpected(saved.error());
    return answer;
  });
}

std::expected<std::string, std::string> task_add_note(const nlohmann::json& arguments,
                                                      const std::string& sandbox_path) {
  const auto id = required_text(arguments, "id");
  if (!id) return std::unexpected(std::string("task_add_note requires 'id'"));
  // An empty note is a note too; only a missing one is refused.
  const auto note = text_argument(arguments, "note");
  if (!note) return std::unexpected(std::string("task_add_note requires 'note'"));
  return with_board(sandbox_path, [&](std::vector<TaskItem>& tasks) -> std::expected<std::string, std::string> {
    auto* item = find_mutable(tasks, *id);
    if (!item) return std::unexpected(not_found(*id));
    item->notes.push_back(*note);
    item->updated_at = now_text();
    const auto answer = "Added note to task '" + item->title + "'";
    if (auto saved = save_board(sandbox_path, tasks); !saved) return std::unexpected(saved.error());
    return answer;
  });
}

}  // namespace kestrune::commands::tasks
