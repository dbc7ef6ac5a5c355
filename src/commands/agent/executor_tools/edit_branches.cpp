#include "commands/agent/executor_tools/edit_branches.h"

#include <optional>
#include <system_error>
#include <vector>

#include "base/real_path.h"
#include "tools/confined_path.h"
#include "commands/agent/executor_tools/desktop_trash.h"
#include "tools/project_paths.h"
#include "tools/tool_arguments.h"
#include "commands/edit_tools/edit_matching.h"
#include "commands/edit_tools/file_text.h"
#include "commands/edit_tools/line_replacement.h"
#include "commands/edit_tools/unified_diff.h"
#include "commands/hooks/shell_command.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

namespace args = tools::args;

constexpr std::uint64_t kEditContextLines = 5;

// In a sandbox run the sandbox can swap a link in its folder after the check: the file is then
// read and replaced beneath the host folder.
void beneath_in_sandbox(std::optional<edit_tools::BeneathFolder>& scope, const tools::ExecutorContext& context) {
  if (!context.in_sandbox) return;
  std::error_code error;
  auto root = std::filesystem::canonical(context.sandbox_path, error);
  scope.emplace(error ? std::filesystem::path(context.sandbox_path) : std::move(root));
}

}  // namespace

std::string edit_file_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  auto path = confined_write_path(args::text(arguments, "file_path"), context);
  if (!path) return "EDIT FAILED: " + path.error();
  std::optional<edit_tools::BeneathFolder> scope;
  beneath_in_sandbox(scope, context);
  const auto search = args::text_or_alias(arguments, "search", "search_content");
  const auto replace = args::text_or_alias(arguments, "replace", "replace_content");
  const auto mode = edit_tools::parse_match_mode(args::text(arguments, "match_mode", "exact"));
  const auto context_lines = args::count(arguments, "context_lines", kEditContextLines);
  const bool dry_run = args::flag(arguments, "dry_run", false);
  const auto outcome = edit_tools::edit_file_replace(path->string(), search, replace, mode, context_lines, dry_run);
  if (!outcome.success) return "EDIT FAILED: " + outcome.message;
  return outcome.message + "\n\n" + outcome.diff;
}

std::string preview_edit_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  auto path = confined_path(args::text(arguments, "file_path"), context);
  if (!path) return "Error: " + path.error();
  std::optional<edit_tools::BeneathFolder> scope;
  beneath_in_sandbox(scope, context);
  return edit_tools::preview_file_diff(path->string(), args::text(arguments, "proposed_content"));
}

std::string replace_lines_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  auto path = confined_write_path(args::text(arguments, "file_path"), context);
  if (!path) return "REPLACE_LINES FAILED: " + path.error();
  std::optional<edit_tools::BeneathFolder> scope;
  beneath_in_sandbox(scope, context);
  const auto outcome = edit_tools::replace_line_range(
      path->string(), args::count(arguments, "start_line", 1), args::count(arguments, "end_line", 1),
      args::text(arguments, "new_content"), args::flag(arguments, "auto_indent", true));
  if (!outcome.success) return "REPLACE_LINES FAILED: " + outcome.message;
  return outcome.message + "\n\n" + outcome.diff;
}

std::string move_to_trash_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  std::vector<std::string> moved;
  std::vector<std::string> failed;
  for (const auto& item : args::text_list(arguments, "paths")) {
    const auto resolved = tools::resolve_sandbox_path(item, context.sandbox_path);
    std::error_code error;
    const auto status = std::filesystem::symlink_status(resolved, error);
    if (error || status.type() == std::filesystem::file_type::not_found) {
      failed.push_back("Path does not exist: " + resolved);
      continue;
    }
    // The folder holding the entry must lie in the project; the entry itself is moved as it is,
    // so a link goes to the trash as a link and its target stays.
    const auto lexical = std::filesystem::path(resolved).lexically_normal();
    const auto entry = lexical.has_filename() ? lexical : lexical.parent_path();
    const auto name = entry.filename();
    auto folder = tools::confine_path(entry.parent_path(), context.sandbox_path);
    if (name.empty() || name == "." || name == ".." || !folder) {
      failed.push_back(outside_text(resolved));
      continue;
    }
    // The entry itself, as a link if it is one: every writer's ".git" rule on its folder and name.
    if (auto writable = tools::confine_write_path(entry.parent_path(), context.sandbox_path);
        !writable || base::names_git_folder(name.string())) {
      failed.push_back(std::string(tools::kGitFolderRefusal));
      continue;
    }
    if (auto trashed = move_to_desktop_trash(*folder / name); !trashed)
      failed.push_back("Failed to trash " + resolved + ": " + trashed.error());
    else
      moved.push_back("Moved to trash: " + resolved);
  }
  if (moved.empty() && failed.empty()) return "No paths provided.";
  std::string out;
  for (const auto& line : moved) out += line + "\n";
  for (const auto& line : failed) out += "ERROR: " + line + "\n";
  return out;
}

std::string verify_build_or_test_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  const auto output = hooks::run_edit_check(args::text(arguments, "command"), context.sandbox_path,
                                            hooks::verify_timeout(arguments), context.stop);
  return hooks::format_check_report(output);
}

}  // namespace kestrune::commands::agent::executor_tools
