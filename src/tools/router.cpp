#include "tools/router.h"

#include <algorithm>
#include <mutex>

namespace kestrune::commands::agent::tools {
namespace {

const RouteEntry* find_exact(std::span<const RouteEntry> routes, std::string_view name) {
  for (const auto& route : routes)
    if (route.name == name) return &route;
  return nullptr;
}


}  // namespace

const RouteEntry* ToolRouter::route_of(std::string_view name) {
  if (const auto* route = find_exact(exact_routes(), name)) return route;
  if (const auto* route = find_exact(refused_routes(), name)) return route;
  // No exact or refused name begins with a family prefix, so the order of the tests is free.
  for (const auto& family : family_routes())
    if (name.starts_with(family.name)) return &family;
  return nullptr;
}

bool ToolRouter::add_tools(std::span<const ToolEntry> entries) {
  std::unique_lock lock(mutex_);
  bool all = true;
  for (const auto& entry : entries) {
    if (!entry.routed) continue;
    const bool taken = std::ranges::any_of(routed_, [&](const ToolEntry* held) { return held->name == entry.name; });
    if (taken)
      all = false;
    else
      routed_.push_back(&entry);
  }
  return all;
}

RoutedBody ToolRouter::routed_body(const RouteEntry& route, std::string_view name) const {
  std::shared_lock lock(mutex_);
  for (const ToolEntry* entry : routed_)
    if (entry->name == name) return entry->routed;
  if (route.name == name) return nullptr;
  // A family name no entry declares goes to the body the family's entries share, which answers
  // the name itself.
  for (const ToolEntry* entry : routed_)
    if (entry->name.starts_with(route.name)) return entry->routed;
  return nullptr;
}

std::string ToolRouter::forward_to_execute_tool(std::string_view name, const nlohmann::json& arguments,
                                                const ToolCallContext& context) const {
  return executor_.execute(name, arguments, executor_view(context));
}

std::optional<std::string> ToolRouter::dispatch(std::string_view name, const nlohmann::json& arguments,
                                                const ToolCallContext& context) const {
  const RouteEntry* route = route_of(name);
  if (!route) return std::nullopt;
  switch (route->kind) {
    case HandlerKind::refusal:
      return std::string(route->forwards_as);
    case HandlerKind::forwarding:
      // An old name runs under its new one, so the executor never sees it to warn.
      if (route->forwards_as != name) warn_if_deprecated(name);
      return forward_to_execute_tool(route->forwards_as, arguments, context);
    case HandlerKind::pass_through:
      // A name under the prefix that the executor has no tool of is not handled here, so the
      // caller's own step for an unknown name answers it and knows the call failed.
      return executor_.execute_known(name, arguments, executor_view(context));
    case HandlerKind::dedicated:
      if (const RoutedBody body = routed_body(*route, name)) return body(name, arguments, context);
      return std::nullopt;
  }
  return std::nullopt;
}

ToolRouter& tool_router() {
  static ToolRouter router(tool_executor());
  return router;
}

std::optional<std::string> dispatch(std::string_view name, const nlohmann::json& arguments,
                                    const ToolCallContext& context) {
  return tool_router().dispatch(name, arguments, context);
}

std::string forward_to_execute_tool(std::string_view name, const nlohmann::json& arguments,
                                    const ToolCallContext& context) {
  return tool_router().forward_to_execute_tool(name, arguments, context);
}

}  // namespace kestrune::commands::agent::tools
