#pragma once
// The tool executor's frame: one agent tool call selected by its exact name, answered with one
// text for the model. The bodies of the tool table's entries are added at start-up; a name without
// a branch (its service is not part of this build yet) is answered like any unknown name,
// "Unknown tool: {name}".

#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tool_call_context.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::agent::tools {

using ToolBranch = std::function<std::string(const nlohmann::json& arguments, const ExecutorContext& context)>;

class ToolExecutor {
 public:
  // Adds the body of every entry that has one; false when one of their names (or family prefixes)
  // already had a branch. A family's body answers every name that begins with its prefix.
  bool add_tools(std::span<const ToolEntry> entries);

  std::string execute(std::string_view name, const nlohmann::json& arguments, const ExecutorContext& context) const;
  // The same, or nothing when no tool has the name: the caller then knows the call failed without
  // reading the answer.
  std::optional<std::string> execute_known(std::string_view name, const nlohmann::json& arguments,
                                           const ExecutorContext& context) const;

 private:
  const ToolBranch* find(std::string_view name) const;

  mutable std::shared_mutex mutex_;
  std::map<std::string, ToolBranch, std::less<>> branches_;
  std::vector<const ToolEntry*> families_;
};

// The exact names the executor accepts: the installed table's tools with a body.
bool is_first_group_name(std::string_view name);
std::string unknown_tool_text(std::string_view name);
// Logs the warning of a deprecated tool's name; other names log nothing. The router calls it for
// an old name it runs under its new one.
void warn_if_deprecated(std::string_view name);

// The process's executor, which the families register with.
ToolExecutor& tool_executor();

// Runs one call on the process's executor.
std::string execute_tool(std::string_view name, const nlohmann::json& arguments, const ExecutorContext& context);
std::optional<std::string> execute_known_tool(std::string_view name, const nlohmann::json& arguments,
                                              const ExecutorContext& context);

}  // namespace kestrune::commands::agent::tools
