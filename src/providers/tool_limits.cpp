#include "providers/tool_limits.h"

#include <string>
#include <utility>

namespace kestrune::providers {

std::optional<ProviderError> over_tool_limit(std::string_view service, std::size_t most,
                                             const std::vector<ToolDef>& tools) {
  if (tools.size() <= most) return std::nullopt;
  // Groups in the order their first tool comes.
  std::vector<std::pair<std::string, std::size_t>> groups;
  for (const auto& tool : tools) {
    const std::string name = tool.group.empty() ? std::string("the run's own tools") : tool.group;
    auto found = groups.begin();
    while (found != groups.end() && found->first != name) ++found;
    if (found == groups.end()) {
      groups.emplace_back(name, 1);
    } else {
      ++found->second;
    }
  }
  std::string brought;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i > 0) brought += ", ";
    brought += groups[i].first + " " + std::to_string(groups[i].second);
  }
  const std::size_t over = tools.size() - most;
  return ProviderError{ProviderError::Kind::Other,
                       "This run offers " + std::to_string(tools.size()) + " tools and " + std::string(service) +
                           " takes at most " + std::to_string(most) +
                           " in one request, so nothing was sent. They come from: " + brought + ". Turn off " +
                           std::to_string(over) + (over == 1 ? " tool" : " tools") +
                           " or more (an MCP server, or tools in the agent's profile) and run again.",
                       {}};
}

}  // namespace kestrune::providers
