#pragma once
// The agent loop over xAI's Responses interface: one JSON answer per turn, the whole
// conversation re-sent every turn, nothing stored at the provider.

#include <string>

#include "providers/agent_loop.h"

namespace kestrune::providers::xai::agent {

AgentLoopOutcome run(AgentLoopRequest request, const std::string& api_key, const std::string& base_url);

}  // namespace kestrune::providers::xai::agent
