#include "tools/executor.h"

#include <algorithm>

#include "base/logger.h"
#include "tools/tool_table.h"

namespace kestrune::commands::agent::tools {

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
  const ToolEntry* entry = installed_tool(name);
  return entry && entry->run;
}
std::string unknown_tool_text(std::string_view name) { return "Unknown tool: " + std::string(name); }

bool ToolExecutor::add_tools(std::span<const ToolEntry> entries) {
  std::unique_lock lock(mutex_);
  bool all = true;
  for (const auto& entry : entries) {
    if (!entry.run) continue;
    if (entry.family) {
      const bool taken = std::ranges::any_of(families_, [&](const ToolEntry* held) { return held->name == entry.name; });
      if (taken)
        all = false;
      else
        families_.push_back(&entry);
      continue;
    }
    const auto body = entry.run;
    const std::string_view name = entry.name;
    all = branches_.emplace(std::string(name), [body, name](const nlohmann::json& arguments,
                                                            const ExecutorContext& context) {
            return body(name, arguments, context);
          }).second && all;
  }
  return all;
}

const ToolBranch* ToolExecutor::find(std::string_view name) const {
  std::shared_lock lock(mutex_);
  auto found = branches_.find(name);
  return found == branches_.end() ? nullptr : &found->second;
}

std::optional<std::string> ToolExecutor::execute_known(std::string_view name, const nlohmann::json& arguments,
                                                       const ExecutorContext& context) const {
  // No exact name begins with a family's prefix, so the families are told apart first.
  {
    std::shared_lock lock(mutex_);
    for (const ToolEntry* family : families_)
      if (name.starts_with(family->name)) {
        const ToolBody body = family->run;
        lock.unlock();
        return body(name, arguments, context);
      }
  }
  const ToolBranch* branch = find(name);
  if (!branch) return std::nullopt;
  warn_if_deprecated(name);
  return (*branch)(arguments, context);
}

std::string ToolExecutor::execute(std::string_view name, const nlohmann::json& arguments,
                                  const ExecutorContext& context) const {
  return execute_known(name, arguments, context).value_or(unknown_tool_text(name));
}

ToolExecutor& tool_executor() {
  static ToolExecutor executor;
  return executor;
}

std::string execute_tool(std::string_view name, const nlohmann::json& arguments, const ExecutorContext& context) {
  return tool_executor().execute(name, arguments, context);
}

std::optional<std::string> execute_known_tool(std::string_view name, const nlohmann::json& arguments,
                                              const ExecutorContext& context) {
  return tool_executor().execute_known(name, arguments, context);
}

}  // namespace kestrune::commands::agent::tools
