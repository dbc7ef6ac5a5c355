#include "commands/agent/session/tool_groups.h"

#include <map>

#include "commands/agent/catalogue/encoded_tool_sets.h"

namespace kestrune::commands::agent::session {
namespace {

using catalogue::ToolSet;

// The app's own sets by the names of their tools; a name of none of them is an extension's.
const std::map<std::string, std::string, std::less<>>& own_sets() {
  static const auto sets = [] {
    std::map<std::string, std::string, std::less<>> out;
    const std::pair<ToolSet, const char*> labels[] = {
        {ToolSet::main_catalogue, "the app's own tools"},
        {ToolSet::task_board, "the task board"},
        {ToolSet::planning_profile, "the planning tools"},
        {ToolSet::browser_and_search, "browser and web search"},
        {ToolSet::crypto, "crypto prices"},
        {ToolSet::trading, "the trading extension"},
        {ToolSet::cloudflare_pages, "the Cloudflare Pages extension"}};
    for (const auto& [set, label] : labels) {
      for (const auto& entry : catalogue::encoded_tool_set(set).entries) {
        if (!entry.name.empty()) out.emplace(entry.name, label);
      }
    }
    return out;
  }();
  return sets;
}

}  // namespace

std::string tool_group(const PromptAndTools& built, std::string_view name) {
  if (auto local = built.local_tools.find(name); local != built.local_tools.end()) {
    return "MCP server '" + local->second.server + "'";
  }
  if (auto own = own_sets().find(name); own != own_sets().end()) return own->second;
  // The tool that makes extensions is the app's own; the rest are the enabled extensions'.
  static const std::string maker = generate_extension_tool().value("name", "");
  if (name == maker) return "the app's own tools";
  return "extensions";
}

}  // namespace kestrune::commands::agent::session
