#include "providers/dispatch.h"

#include "providers/anthropic/agent.h"
#include "providers/google/agent.h"
#include "providers/openai/agent.h"
#include "providers/openai/vertex_agent.h"
#include "providers/provider_settings.h"
#include "providers/xai/agent.h"

namespace kestrune::providers {

std::string joined_prompt_text(const PromptContent& prompt) {
  if (const auto* text = std::get_if<std::string>(&prompt)) return *text;
  std::string out;
  const auto& blocks = std::get<std::vector<PromptBlock>>(prompt);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) out += "\n\n";
    out += blocks[i].text;
  }
  return out;
}

std::expected<std::string, std::string> run_tool_call(const AgentLoopRequest& request, const ToolCall& call) {
  if (!request.tool_text_runner) return request.tool_runner(call.name, call.input);
  std::string text = call.input_text;
  if (text.empty() || nlohmann::json::parse(text, nullptr, false) != call.input) {
    text = call.input.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return request.tool_text_runner(call.name, call.input, std::move(text));
}

bool wait_to_resend(const AgentLoopRequest& request, std::uint32_t next, std::uint32_t attempts,
                    std::chrono::milliseconds wait) {
  notify(request, &AgentCallbacks::on_retry, next, attempts, wait);
  return request.control.pause(wait);
}

bool is_partner_model_id(std::string_view model) {
  return model.starts_with("deepseek-ai/") || model.starts_with("mistral-") || model.starts_with("codestral-") ||
         model.starts_with("zai-org/");
}

Route route_model(std::string_view model, const ProviderKeys& keys) {
  if (model.starts_with("vertex:")) {
    std::string rest(model.substr(7));
    LoopKind loop = rest.starts_with("claude-")   ? LoopKind::Anthropic
                    : rest.starts_with("gemini-") ? LoopKind::Gemini
                                                  : LoopKind::Vertex;
    return {loop, std::move(rest), keys.vertex_key, keys.vertex_base_url};
  }
  std::string id(model);
  if (model.starts_with("grok-")) return {LoopKind::Xai, id, keys.xai_key, keys.xai_base_url};
  if (model.starts_with("gpt-")) return {LoopKind::OpenAi, id, keys.openai_key, keys.openai_base_url};
  if (model.starts_with("gemini-")) return {LoopKind::Gemini, id, keys.gemini_key, keys.gemini_base_url};
  if (is_partner_model_id(model)) return {LoopKind::Vertex, id, keys.vertex_key, keys.vertex_base_url};
  if (model.starts_with("deepseek-")) {
    return {LoopKind::Anthropic, id, keys.deepseek_key, provider_settings().deepseek_base_url};
  }
  return {LoopKind::Anthropic, id, keys.anthropic_key, keys.anthropic_base_url};
}

AgentLoopOutcome run_agent(AgentLoopRequest request, const ProviderKeys& keys) {
  Route route = route_model(request.model, keys);
  request.model = std::move(route.model);
  switch (route.loop) {
    case LoopKind::Xai: return xai::agent::run(std::move(request), route.key, route.base_url);
    case LoopKind::OpenAi: return openai::agent::run(std::move(request), route.key, route.base_url);
    case LoopKind::Gemini: return google::agent::run(std::move(request), route.key, route.base_url);
    case LoopKind::Vertex: return openai::vertex_agent::run(std::move(request), route.key, route.base_url);
    case LoopKind::Anthropic: break;
  }
  return anthropic::agent::run(std::move(request), route.key, route.base_url);
}

}  // namespace kestrune::providers
