#pragma once
// Managed mode: the whole run goes to the maker's service's streamed chat. The run keeps its own
// turn loop, runs the model's tools in the project under the same hooks, plan mode, guards and
// approvals as the other roads, and ends when the model answers without tools, at the step limit
// or on Stop.

#include <expected>
#include <string>

#include "commands/agent/session/agent_events.h"
#include "commands/agent/session/agent_records.h"
#include "commands/permissions/approval_requests.h"

namespace trellion::sdk {
class TrellionClient;
}
namespace kestrune::shell {
class AppHandle;
}
namespace kestrune::state {
struct AppState;
class PermissionChannel;
}  // namespace kestrune::state

namespace kestrune::commands::agent::session {

std::expected<AgentRunResponse, std::string> run_tai_chat_step(
    AgentRequest request, std::shared_ptr<state::AppState> state, std::shared_ptr<state::PermissionChannel> channel,
    std::shared_ptr<shell::AppHandle> app, const AgentEvents& events, const trellion::sdk::TrellionClient& client,
    const permissions::Asker& asker = {});

// "…" after the first 4000 bytes (cut at a character boundary) of a long output.
std::string shortened_result(const std::string& output);

}  // namespace kestrune::commands::agent::session
