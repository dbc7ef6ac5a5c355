#pragma once
// The agents' "brave_search" and "brave_answer": the maker's service when its client is
// configured, else Brave's client (brave_client.h) with the user's key.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/agent_conversions.h"
#include "tools/tool_call_context.h"

namespace kestrune::commands::agent::executor_tools {

// What the search tools use: the maker's service when its client is configured, else Brave's
// client at `brave_base`, Brave's origin.
struct SearchServices {
  std::function<std::expected<std::vector<agent::WebSearchResult>, std::string>(const std::string& query,
                                                                                std::uint64_t count)>
      maker_search;  // empty when the maker's service is not configured
  std::function<std::expected<std::optional<std::string>, std::string>(const std::string& query)> maker_answer;
  std::optional<std::string> brave_key;
  std::string brave_base;
};
std::string brave_search_tool(const nlohmann::json& arguments, const SearchServices& services);
std::string brave_answer_tool(const nlohmann::json& arguments, const SearchServices& services);

// The same on the services of the call's program state.
std::string brave_search_branch(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string brave_answer_branch(const nlohmann::json& arguments, const tools::ExecutorContext& context);

}  // namespace kestrune::commands::agent::executor_tools
