#pragma once
// One question answered by an xAI model with server-side web and X search (and optional further
// server-side tools): the answer text, the distinct cited URLs, the usage and the tool counts.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tool_ai_search/responses_records.h"
#include "tool_error/tool_error.h"

namespace tool_ai_search {

struct AiSearchMcpServer {
  std::string server_url;
  std::optional<nlohmann::json> tool_configuration;
};

struct AiSearchInput {
  std::string query;
  std::optional<std::string> mode;  // "web" (default), "x" or "both"
  std::optional<std::string> model;
  std::optional<std::string> api_key;
  std::optional<std::string> base_url;
  std::optional<std::string> previous_response_id;
  std::optional<std::vector<std::string>> tools;
  std::optional<std::vector<std::string>> allowed_domains;
  std::optional<std::vector<std::string>> excluded_domains;
  std::optional<std::vector<std::string>> handles;
  std::optional<std::vector<std::string>> excluded_handles;
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
  std::optional<std::vector<std::string>> collection_ids;
  std::optional<std::vector<std::string>> file_ids;
  std::optional<std::vector<AiSearchMcpServer>> mcp_servers;
  std::optional<std::uint32_t> max_output_tokens;
};

struct AiSearchOutput {
  std::string answer;
  std::vector<std::string> citations;
  std::string model;
  std::string id;
  std::optional<ServerSideToolUsage> server_side_tool_usage;
  ResponsesUsage usage;
};

// The public xAI host, a setting (tests aim it at a loopback fake).
std::string default_base_url();
void set_default_base_url(std::string url);

class AiSearchTool {
 public:
  static tool_error::ToolResult<AiSearchOutput> execute(const AiSearchInput& input);
};

}  // namespace tool_ai_search
