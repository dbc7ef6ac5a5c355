#include "commands/agent/session/run_context.h"

#include <algorithm>

#include "commands/agent/session/sandbox_runner.h"
#include "commands/local_mcp/route_tool_call.h"
#include "state/app_state.h"

namespace kestrune::commands::agent::session {

std::uint64_t step_limit(const AgentRequest& request) {
  if (!request.max_steps) return 25;
  return std::min<std::uint64_t>(request.max_steps->value, 100);
}

tools::ToolCallContext tool_context(const RunContext& run, std::string call_id) {
  tools::ToolCallContext context;
  context.sandbox_path = run.project;
  context.xai_api_key = run.keys.xai_key;
  context.tool_call_id = std::move(call_id);
  context.app = run.app;
  context.linked_collection_ids = run.request.linked_collection_ids.value_or(std::vector<std::string>{});
  if (!run.keys.use_trellion) {
    context.openai_api_key = run.keys.openai_key;
    context.gemini_api_key = run.keys.gemini_key;
  }
  context.xai_base_url = run.keys.xai_base_url + "/v1";
  context.image_model = run.request.image_model;
  context.video_model = run.request.video_model;
  context.stop = run.stop;
  return context;
}

RanCall run_tool(const RunContext& run, const std::string& name, const std::string& arguments,
                 const std::string& call_id) {
  if (local_mcp::is_local_tool_name(name) && run.state && run.state->local_mcp_servers) {
    return {local_mcp::call_local_tool(*run.state->local_mcp_servers, run.built.local_tools, name, arguments, run.stop,
                                       run.local_servers.get(), run.project)};
  }
  return run_sandbox_call(name, arguments, tool_context(run, call_id), run.keys.sandbox, run.keys.sandbox_running);
}

std::atomic<bool>& cancel_flag(state::AppState& state) {
  if (!state.generation_cancelled) state.generation_cancelled = std::make_shared<std::atomic<bool>>(false);
  return *state.generation_cancelled;
}

bool run_stopped(const RunContext& run) {
  return run.stop.stop_requested() || (run.state && cancel_flag(*run.state).load());
}

std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == count) return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

}  // namespace kestrune::commands::agent::session
