#include "tools/executor.h"

#include <algorithm>
#include <span>

#include "base/logger.h"
#include "tools/tool_table.h"

namespace kestrune::commands::agent::tools {
namespace {

constexpr std::string_view kFirstGroup[] = {
    "generate_extension",
    "cloud_sync_file",
};

constexpr std::string_view kSecondGroup[] = {"task_get",      "task_list",    "task_create",  "task_update",
                                             "task_add_note", "brave_search", "brave_answer", "write_plan_file"};

constexpr std::string_view kExtensionPrefix = "ext_";

bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

void warn_if_deprecated(std::string_view name) {
  if (name == "search_and_replace_in_file")
    base::logger_for("kestrune_lib::commands::agent")
        ->warn("Deprecated tool 'search_and_replace_in_file' called — use edit_file instead");
  else if (name == "preview_edit")
    base::logger_for("kestrune_lib::commands::agent")
        ->warn("Deprecated tool 'preview_edit' called — use edit_file(dry_run=true) instead");
  else if (name == "verify_build_or_test")
    base::logger_for("kestrune_lib::commands::agent")
        ->warn("Deprecated tool 'verify_build_or_test' called — use execute_command(timeout_secs) instead");
}

bool is_first_group_name(std::string_view name) {
  if (contains(kFirstGroup, name)) return true;
  const ToolEntry* entry = installed_tool(name);
  return entry && entry->run;
}
bool is_second_group_name(std::string_view name) { return contains(kSecondGroup, name); }
std::string unknown_tool_text(std::string_view name) { return "Unknown tool: " + std::string(name); }

bool ToolExecutor::register_branch(std::string_view name, ToolBranch branch) {
  if (!is_first_group_name(name) && !is_second_group_name(name)) return false;
  std::unique_lock lock(mutex_);
  return branches_.emplace(std::string(name), std::move(branch)).second;
}

bool ToolExecutor::add_tools(std::span<const ToolEntry> entries) {
  std::unique_lock lock(mutex_);
  bool all = true;
  for (const auto& entry : entries) {
    if (!entry.run) continue;
    const auto body = entry.run;
    const std::string_view name = entry.name;
    all = branches_.emplace(std::string(name), [body, name](const nlohmann::json& arguments,
                                                            const ExecutorContext& context) {
            return body(name, arguments, context);
          }).second && all;
  }
  return all;
}

void ToolExecutor::register_extension_branch(ExtensionBranch branch) {
  std::unique_lock lock(mutex_);
  extension_branch_ = std::move(branch);
}

const ToolBranch* ToolExecutor::find(std::string_view name) const {
  std::shared_lock lock(mutex_);
  auto found = branches_.find(name);
  return found == branches_.end() ? nullptr : &found->second;
}

std::string ToolExecutor::execute(std::string_view name, const nlohmann::json& arguments,
                                  const ExecutorContext& context) const {
  // A branch exists only for an exact name of the groups or the table, and none of those begins
  // "ext_", so the extension family is told apart first.
  if (name.starts_with(kExtensionPrefix)) {
    ExtensionBranch branch;
    {
      std::shared_lock lock(mutex_);
      branch = extension_branch_;
    }
    return branch ? branch(name, arguments, context) : unknown_tool_text(name);
  }
  const ToolBranch* branch = find(name);
  if (!branch) return unknown_tool_text(name);
  warn_if_deprecated(name);
  return (*branch)(arguments, context);
}

ToolExecutor& tool_executor() {
  static ToolExecutor executor;
  return executor;
}

std::string execute_tool(std::string_view name, const nlohmann::json& arguments, const ExecutorContext& context) {
  return tool_executor().execute(name, arguments, context);
}

}  // namespace kestrune::commands::agent::tools
