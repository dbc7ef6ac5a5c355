#pragma once
// The executor's branches that reach services outside the project files: the task board, web
// search and answers (the maker's service, else Brave), the cloud transfer of one file, and plan
// files in the project's "plans" folder.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/agent_conversions.h"
#include "tools/executor.h"

namespace kestrune::commands::agent::executor_tools {

// What the search tools use: the maker's service when its client is configured, else Brave's
// client (commands/web_search) at `brave_base`, Brave's origin.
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

// Pushes a file's text to the user's other devices: the transfer id, or the failure text.
using CloudPush = std::function<std::expected<std::string, std::string>(const std::string& path,
                                                                        const std::string& content)>;
std::string cloud_sync_file(const nlohmann::json& arguments, const std::string& sandbox_path, const CloudPush& push);

std::string write_plan_file(const nlohmann::json& arguments, const std::string& sandbox_path);

// Registers the task board, search, cloud and plan branches.
bool register_service_tools(tools::ToolExecutor& executor);

}  // namespace kestrune::commands::agent::executor_tools
