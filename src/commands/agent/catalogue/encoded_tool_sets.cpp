#include "commands/agent/catalogue/encoded_tool_sets.h"

#include <array>
#include <utility>

#include "commands/agent/catalogue/catalogue_lists.h"
#include "commands/agent/catalogue/tool_list_encoding.h"

namespace kestrune::commands::agent::catalogue {
namespace {

constexpr std::size_t kSetCount = static_cast<std::size_t>(ToolSet::cloudflare_pages) + 1;

ToolList build(ToolSet set) {
  switch (set) {
    case ToolSet::main_catalogue: return build_agent_tools();
    case ToolSet::task_board: return task_board_tools();
    case ToolSet::planning_profile: return planning_profile_tools();
    case ToolSet::browser_and_search: return browser_and_search_tools();
    case ToolSet::crypto: return crypto_tools();
    case ToolSet::trading: return trading_agent_tools();
    case ToolSet::cloudflare_pages: return cloudflare_pages_agent_tools();
  }
  return {};
}

std::string text_member(const ToolDefinition& tool, const char* key) {
  auto found = tool.find(key);
  return found != tool.end() && found->is_string() ? found->get<std::string>() : std::string();
}

EncodedToolSet encode(ToolSet set) {
  EncodedToolSet encoded;
  ToolList tools = build(set);
  encoded.entries.reserve(tools.size());
  for (auto& tool : tools) {
    EncodedTool entry{{}, text_member(tool, "type"), text_member(tool, "name"), {}};
    append_tool_json(entry.text, tool);
    entry.value = std::move(tool);
    if (!encoded.joined.empty()) encoded.joined.push_back(',');
    encoded.joined += entry.text;
    encoded.entries.push_back(std::move(entry));
  }
  return encoded;
}

}  // namespace

const EncodedToolSet& encoded_tool_set(ToolSet set) {
  // One static for all sets: its initialisation runs once, and other threads wait for it.
  static const std::array<EncodedToolSet, kSetCount> sets = [] {
    std::array<EncodedToolSet, kSetCount> all;
    for (std::size_t i = 0; i < kSetCount; ++i) all[i] = encode(static_cast<ToolSet>(i));
    return all;
  }();
  return sets[static_cast<std::size_t>(set)];
}

}  // namespace kestrune::commands::agent::catalogue
