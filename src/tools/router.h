#pragma once
// The tool router every agent tool call passes before the executor. It decides by the name alone:
// a refusal for the three names only the agent loop runs; a forwarding handler, which calls the
// executor through `forward_to_execute_tool` under a canonical name (the four aliases end here);
// a pass-through handler for the "graph_", "trading_" and "ext_" families, which hands the
// executor the name as called (a name it has no tool of is not handled); a dedicated handler
// that does the work itself; or not handled, when the caller runs the executor itself.
//
// Dedicated handlers are the tool table's routed bodies, added at start-up, or handlers registered
// in their place; a dedicated name with neither is not handled, so the executor answers
// "Unknown tool: {name}".

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/executor.h"
#include "tools/tool_call_context.h"

namespace kestrune::commands::agent::tools {

enum class HandlerKind { forwarding, pass_through, dedicated, refusal };

// One row of the router's table: an exact name, or a family prefix.
struct RouteEntry {
  std::string_view name;
  std::string_view module;
  HandlerKind kind;
  std::string_view forwards_as;  // forwarding: the executor's name for the call; refusal: the answer
};

// The 65 exact names, the 3 refused names and the 5 family prefixes.
std::span<const RouteEntry> exact_routes();
std::span<const RouteEntry> refused_routes();
std::span<const RouteEntry> family_routes();

class ToolRouter {
 public:
  explicit ToolRouter(const ToolExecutor& executor) : executor_(executor) {}

  // Takes the routed body of every entry that has one (the entries outlive the router); false
  // when one of their names was already taken.
  bool add_tools(std::span<const ToolEntry> entries);

  // The route the name takes, or none (not handled).
  static const RouteEntry* route_of(std::string_view name);

  std::optional<std::string> dispatch(std::string_view name, const nlohmann::json& arguments,
                                      const ToolCallContext& context) const;
  // Calls the executor with `name`, the same arguments and every context field but the models.
  std::string forward_to_execute_tool(std::string_view name, const nlohmann::json& arguments,
                                      const ToolCallContext& context) const;

 private:
  RoutedBody routed_body(const RouteEntry& route, std::string_view name) const;

  const ToolExecutor& executor_;
  mutable std::shared_mutex mutex_;
  std::vector<const ToolEntry*> routed_;
};

// The process's router over the process's executor.
ToolRouter& tool_router();

// `tools::dispatch` and its bridge on the process's router.
std::optional<std::string> dispatch(std::string_view name, const nlohmann::json& arguments,
                                    const ToolCallContext& context);
std::string forward_to_execute_tool(std::string_view name, const nlohmann::json& arguments,
                                    const ToolCallContext& context);

}  // namespace kestrune::commands::agent::tools
