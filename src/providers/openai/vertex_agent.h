#pragma once
// The agent loop over the managed Vertex proxy's OpenAI-compatible chat-completions interface:
// model profiles, context-length recognition and structural compaction of the history.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "providers/agent_loop.h"

namespace kestrune::providers::openai::vertex_agent {

AgentLoopOutcome run(AgentLoopRequest request, const std::string& api_key, const std::string& base_url);

struct ModelProfile {
  bool reasoner = false;
  std::uint32_t timeout_seconds = 300;
  std::uint32_t output_limit = 0;
  std::uint64_t context_window = 64'000;
  std::uint64_t compaction_threshold = 48'000;
};
ModelProfile model_profile(std::string_view model, std::uint32_t max_tokens);
std::uint64_t vertex_context_window(std::string_view model);

std::vector<nlohmann::json> to_chat_tools(const std::vector<ToolDef>& tools);
std::vector<ToolCall> parse_tool_calls(const nlohmann::json& tool_calls);

// True for a 400 body that says the request was too long for the model.
bool is_context_length_rejection(int status, std::string_view body);

std::string err_vertex_needs_proxy();

}  // namespace kestrune::providers::openai::vertex_agent
