#include "commands/worktree/agent_tools.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "commands/permissions/tool_result_filter.h"
#include "base/clock.h"
#include "base/os_errors.h"
#include "base/uuid.h"
#include "base/real_path.h"
#include "base/utf8.h"
#include "commands/hooks/shell_command.h"
#include "commands/worktree/arena_store.h"
#include "providers/wire_text.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::worktree {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTraversal = "Error: path traversal blocked";
constexpr std::string_view kGitFolder = "Error: Cannot modify sensitive path containing '.git/'";

nlohmann::json string_param(std::string_view description) {
  return {{"type", "string"}, {"description", description}};
}

providers::ToolDef spec(std::string name, std::string description, nlohmann::json properties,
                        std::vector<std::string> required) {
  return {std::move(name), std::move(description),
          {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}}};
}

std::string text_arg(const nlohmann::json& args, std::string_view key, std::string_view fallback = "") {
  if (!args.is_object()) return std::string(fallback);
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::string(fallback);
  return it->get<std::string>();
}

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(first, last - first + 1));
}

// "." dropped, ".." removes the component before it.
fs::path lexical_normal(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const auto& part : path) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "/") parts.pop_back();
      continue;
    }
    if (part.empty()) continue;
    parts.push_back(part);
  }
  fs::path out;
  for (const auto& part : parts) out /= part;
  return out;
}

// The normalised path inside the worktree, or nothing. The check runs on the lexical path and
// again on the real one, so a symbolic link inside cannot lead outside; a path that does not
// exist yet is judged by its existing parent.
std::optional<fs::path> resolve(const ArenaToolContext& context, const std::string& argument) {
  const fs::path root = lexical_normal(fs::path(context.worktree));
  const fs::path joined = lexical_normal(root / fs::path(argument));
  if (!base::path_inside(joined, root)) return std::nullopt;
  auto real_root = base::resolve_with_symlinks(root);
  auto real_path = base::resolve_with_symlinks(joined);
  if (!real_root || !real_path || !base::path_inside(*real_path, *real_root)) return std::nullopt;
  return joined;
}

// The worktree's link to its repository (".git") and anything below a ".git" folder, by the path
// as written and by where it really leads: git runs what the repository's files name.
bool touches_git_folder(const ArenaToolContext& context, const std::string& argument, const fs::path& resolved) {
  if (base::names_git_folder(argument)) return true;
  auto real_root = base::resolve_with_symlinks(lexical_normal(fs::path(context.worktree)));
  auto real_path = base::resolve_with_symlinks(resolved);
  if (!real_root || !real_path) return true;
  return base::names_git_folder(real_path->lexically_relative(*real_root).string());
}

std::expected<std::string, std::string> read_text(const fs::path& path) {
  std::error_code error;
  if (fs::is_directory(path, error)) return std::unexpected("Is a directory (os error 21)");
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(base::os_error_text(std::error_code(errno, std::generic_category())));
  std::ostringstream text;
  text << in.rdbuf();
  std::string bytes = text.str();
  if (!base::is_valid_utf8(bytes)) return std::unexpected("stream did not contain valid UTF-8");
  return bytes;
}

std::expected<void, std::string> write_text(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(base::os_error_text(std::error_code(errno, std::generic_category())));
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) return std::unexpected(base::os_error_text(std::error_code(errno, std::generic_category())));
  return {};
}

void append_in_background(std::string arena_id, std::string agent_id, AgentActivity activity) {
  runtime::spawn(
      [arena_id = std::move(arena_id), agent_id = std::move(agent_id), activity = std::move(activity)] {
        (void)store::append_activity(arena_id, agent_id, activity);
      },
      "arena log append");
}

bool skipped_entry(std::string_view name) {
  static constexpr std::string_view kSkipped[] = {".git",  "dist",   "venv",   "build",    ".next",       ".nuxt",
                                                  "target", "vendor", ".cache", "coverage", "__pycache__", "node_modules"};
  return std::find(std::begin(kSkipped), std::end(kSkipped), name) != std::end(kSkipped);
}

std::string read_file(const ArenaToolContext& context, const nlohmann::json& args) {
  const std::string path = text_arg(args, "path");
  auto resolved = resolve(context, path);
  if (!resolved) return std::string(kTraversal);
  auto text = read_text(*resolved);
  if (!text) return "Error reading " + path + ": " + text.error();
  return std::move(*text);
}

std::string write_file(const ArenaToolContext& context, const nlohmann::json& args) {
  const std::string path = text_arg(args, "path");
  const std::string content = text_arg(args, "content");
  auto resolved = resolve(context, path);
  if (!resolved) return std::string(kTraversal);
  if (touches_git_folder(context, path, *resolved)) return std::string(kGitFolder);
  std::error_code ignored;
  fs::create_directories(resolved->parent_path(), ignored);
  // A folder made just now may not have been there when the path was judged.
  if (!resolve(context, path)) return std::string(kTraversal);
  if (auto written = write_text(*resolved, content); !written) return "Error writing " + path + ": " + written.error();
  return "Written " + std::to_string(count_lines(content)) + " lines to " + path;
}

std::string edit_file(const ArenaToolContext& context, const nlohmann::json& args) {
  const std::string path = text_arg(args, "path");
  const std::string search = text_arg(args, "search");
  const std::string replace = text_arg(args, "replace");
  auto resolved = resolve(context, path);
  if (!resolved) return std::string(kTraversal);
  if (touches_git_folder(context, path, *resolved)) return std::string(kGitFolder);
  auto text = read_text(*resolved);
  if (!text) return "Error reading " + path + ": " + text.error();
  const auto at = text->find(search);
  if (at == std::string::npos) return "Error: search text not found in " + path;
  text->replace(at, search.size(), replace);
  if (auto written = write_text(*resolved, *text); !written) return "Error writing " + path + ": " + written.error();
  return "Edited " + path;
}

std::string list_directory(const ArenaToolContext& context, const nlohmann::json& args) {
  const std::string path = text_arg(args, "path", ".");
  auto resolved = resolve(context, path);
  if (!resolved) return std::string(kTraversal);
  {
    std::lock_guard lock(context.state->mutex);
    context.state->listed_directory = true;
  }
  std::error_code error;
  fs::directory_iterator entries(*resolved, error);
  if (error) return "Error listing " + path + ": " + base::os_error_text(error);
  std::vector<std::string> names;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::string name = base::to_utf8_lossy(it->path().filename().string());
    if (skipped_entry(name)) continue;
    std::error_code kind_error;
    if (it->symlink_status(kind_error).type() == fs::file_type::directory && !kind_error) name += "/";
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) return "(empty directory)";
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? "\n" : "") + names[i];
  return out;
}

std::string search_code(const ArenaToolContext& context, const nlohmann::json& args) {
  const std::string pattern = text_arg(args, "pattern");
  const std::string path = text_arg(args, "path", ".");
  auto resolved = resolve(context, path);
  if (!resolved) return std::string(kTraversal);
  std::vector<std::string> grep_args = {"-rn"};
  for (std::string_view ext : {"rs", "ts", "tsx", "js", "jsx", "py", "go", "toml", "json", "yaml", "yml", "md", "css",
                               "html", "svelte", "vue"}) {
    grep_args.push_back("--include=*." + std::string(ext));
  }
  // The pattern after "-e" and the path after "--": neither can be read as an option.
  grep_args.insert(grep_args.end(), {"-m", "50", "-e", pattern, "--", resolved->string()});
  auto ran = run_agent_program("grep", grep_args, context.worktree, context.limits);
  if (!ran) return "Search error: " + ran.error();
  const std::string out = base::to_utf8_lossy(ran->out.bytes);
  if (out.empty()) return "No matches found for '" + pattern + "'";
  const std::string prefix = lexical_normal(fs::path(context.worktree)).string() + "/";
  std::string answer;
  std::string_view rest = out;
  bool first = true;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.starts_with(prefix)) line.remove_prefix(prefix.size());
    if (!first) answer += '\n';
    answer += line;
    first = false;
  }
  return answer;
}

std::string execute_command(const ArenaToolContext& context, const nlohmann::json& args) {
  const std::string command = text_arg(args, "command");
  for (std::string_view blocked : {"rm -rf /", "mkfs", "dd if=", "> /dev/"}) {
    if (command.find(blocked) != std::string::npos) return "Error: command blocked for safety";
  }
  const auto shell = hooks::model_shell_command(command);
  auto ran = run_agent_program(shell.program, shell.args, context.worktree, context.limits);
  if (!ran) return "Command execution error: " + ran.error();
  const std::string out = trim(base::to_utf8_lossy(ran->out.bytes));
  const std::string err = trim(base::to_utf8_lossy(ran->err.bytes));
  if (!ran->succeeded()) {
    const int code = ran->ending == process::Ending::Exited ? ran->exit_code : -1;
    return "Command failed (exit " + std::to_string(code) + "): " + (err.empty() ? out : err);
  }
  std::string text = out;
  if (!err.empty()) text += "\nstderr: " + err;
  if (text.empty()) return "(no output)";
  return cut_with_note(text, kCommandOutputLimit);
}

std::string write_note(const ArenaToolContext& context, const nlohmann::json& args) {
  AgentActivity note;
  note.id = base::uuid_v4_text();
  note.agent_id = context.agent_id;
  note.timestamp = base::now_millis();
  note.type = AgentActivityType::thinking;
  note.tool = "write_note";
  note.summary = "coordination note";
  note.details = text_arg(args, "content");
  append_in_background(context.arena_id, context.agent_id, std::move(note));
  return "Note recorded";
}

}  // namespace

std::string cut_with_note(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  return std::string(providers::utf8_prefix(text, limit)) + "...\n(truncated)";
}

std::size_t count_lines(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  if (!text.ends_with('\n')) ++lines;
  return lines;
}

std::vector<providers::ToolDef> arena_tool_specs() {
  const auto path = string_param("Relative path to the file");
  return {
      spec("read_file", "Read the contents of a file in the project", {{"path", path}}, {"path"}),
      spec("write_file", "Write content to a file. Creates parent directories as needed.",
           {{"path", path}, {"content", string_param("File content to write")}}, {"path", "content"}),
      spec("edit_file", "Search and replace text in an existing file.",
           {{"path", path}, {"search", string_param("Exact text to find")}, {"replace", string_param("Replacement text")}},
           {"path", "search", "replace"}),
      spec("list_directory", "List files and directories. Use '.' for project root.",
           {{"path", string_param("Relative path to the directory (use '.' for root)")}}, {"path"}),
      spec("search_code", "Search for a pattern in project files using grep.",
           {{"pattern", string_param("Search pattern (regex)")},
            {"path", string_param("Directory to search in (default: '.')")}},
           {"pattern"}),
      spec("execute_command", "Execute a shell command in the project directory. Use for build, test, install commands.",
           {{"command", string_param("Shell command to execute")}}, {"command"}),
      spec("write_note", "Write a coordination note documenting decisions and what was built.",
           {{"content", string_param("Note content in markdown")}}, {"content"}),
  };
}

namespace {

std::string arena_tool_text(const ArenaToolContext& context, std::string_view name, const nlohmann::json& args) {
  if (context.step_validation && (name == "edit_file" || name == "write_file")) {
    std::lock_guard lock(context.state->mutex);
    if (!context.state->listed_directory) {
      return "Error: You must call list_directory(\".\") first to understand the project structure before writing "
             "files.";
    }
  }
  if (name == "read_file") return read_file(context, args);
  if (name == "write_file") return write_file(context, args);
  if (name == "edit_file") return edit_file(context, args);
  if (name == "list_directory") return list_directory(context, args);
  if (name == "search_code") return search_code(context, args);
  if (name == "execute_command") return execute_command(context, args);
  if (name == "write_note") return write_note(context, args);
  return "Unknown tool: " + std::string(name);
}

}  // namespace

std::string execute_arena_tool(const ArenaToolContext& context, std::string_view name, const nlohmann::json& args) {
  // An arena agent's tools pass the filter of every tool result, as an agent run's do.
  return permissions::shown_tool_result(name, args.dump(), arena_tool_text(context, name, args), context.worktree);
}

}  // namespace kestrune::commands::worktree
