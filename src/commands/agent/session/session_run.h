#pragma once
// One agent run from its request to its answer: the managed road when the maker's client is
// active, else the provider keys, the project, the prompt and tools, the local MCP servers, and
// then the xAI road for "grok-" models or the provider road for every other model.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "commands/agent/session/agent_records.h"
#include "state/question_owner.h"

namespace kestrune::shell {
class AppHandle;
}
namespace kestrune::state {
struct AppState;
class PermissionChannel;
}  // namespace kestrune::state

namespace kestrune::commands::agent::session {

// Where a request came from: the page, or a paired device through the remote listener (whose
// local MCP servers start only once the user approves them, and whose own hooks never run).
enum class RequestOrigin { page, remote };

// agent_run's answer to a device prompt id the bridge never gave, or one a run already took.
inline constexpr std::string_view kUnknownDevicePrompt = "Unknown device prompt: it was never sent or already ran";

std::expected<AgentRunResponse, std::string> run_agent_session(AgentRequest request,
                                                               std::shared_ptr<state::AppState> state,
                                                               std::shared_ptr<state::PermissionChannel> channel,
                                                               std::shared_ptr<shell::AppHandle> app,
                                                               RequestOrigin origin = RequestOrigin::page,
                                                               state::QuestionOwner owner = {});

// `owner` is whom the run is for (the desktop unless said): its questions are theirs to answer,
// and their Stop ends it (the desktop's Stop ends every run).
// The same, with `observer` shown every event of this run (its own, its permission questions,
// its sub-agents') before the page gets it; another run's events never reach it.
using RunEventObserver = std::function<void(std::string_view event, const std::string& payload_json)>;
std::expected<AgentRunResponse, std::string> run_agent_session(AgentRequest request,
                                                               std::shared_ptr<state::AppState> state,
                                                               std::shared_ptr<state::PermissionChannel> channel,
                                                               std::shared_ptr<shell::AppHandle> app,
                                                               RequestOrigin origin, RunEventObserver observer,
                                                               state::QuestionOwner owner = {});

}  // namespace kestrune::commands::agent::session
