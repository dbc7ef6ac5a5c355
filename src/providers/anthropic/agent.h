#pragma once
// The agent loop over Anthropic's streamed Messages interface (also DeepSeek's compatible
// endpoint and Claude models behind the Vertex proxy): one streamed request per turn, tool calls
// through the caller's runner, skills in a reused code-execution container.

#include <string>

#include "providers/agent_loop.h"

namespace kestrune::providers::anthropic::agent {

AgentLoopOutcome run(AgentLoopRequest request, const std::string& api_key, const std::string& base_url);

}  // namespace kestrune::providers::anthropic::agent
