#pragma once
// The one entry point through which callers run a model with tools: the model id picks one of
// the five loops and the key and base URL it needs; the loop's outcome is returned unchanged.

#include <string_view>

#include "providers/agent_loop.h"

namespace kestrune::providers {

enum class LoopKind { Anthropic, Xai, OpenAi, Gemini, Vertex };

struct Route {
  LoopKind loop = LoopKind::Anthropic;
  std::string model;  // the id the loop receives ("vertex:" removed)
  std::string key;
  std::string base_url;
};

// Partner models that Vertex AI serves through its OpenAI-compatible interface.
bool is_partner_model_id(std::string_view model);

Route route_model(std::string_view model, const ProviderKeys& keys);

AgentLoopOutcome run_agent(AgentLoopRequest request, const ProviderKeys& keys);

}  // namespace kestrune::providers
