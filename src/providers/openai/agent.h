#pragma once
// The agent loop over OpenAI's streamed Responses interface, of which only the completed
// response is read; long tool outputs are cut before they join the conversation.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "providers/agent_loop.h"

namespace kestrune::providers::openai::agent {

AgentLoopOutcome run(AgentLoopRequest request, const std::string& api_key, const std::string& base_url);

std::vector<nlohmann::json> to_response_tools(const std::vector<ToolDef>& tools);

}  // namespace kestrune::providers::openai::agent
