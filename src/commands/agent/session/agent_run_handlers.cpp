// The agent run command's handler: the page's request goes to the session, which reports
// through events; the call is answered once the run has ended.
#include "commands/agent/session/agent_run_command_table.h"
#include "commands/agent/session/session_run.h"
#include "shell/app_handle.h"
#include "shell/bind.h"
#include "state/app_state.h"
#include "state/permission_channel.h"

namespace kestrune::commands::agent::session {

// The two states are taken by reference first so that a missing one answers with its key.
const shell::Command agent_run_command = shell::bind<[](const AgentRunArgs& args, state::AppState&,
                                                        state::PermissionChannel& channel, shell::AppHandle& app)
                                                         -> std::expected<AgentRunResponse, std::string> {
  state::QuestionOwner owner;
  if (args.device_prompt) {
    // Whose prompt it is (the device's pairing), the bridge said when it took it; the page only
    // passes the id on.
    auto device = channel.runs().claim_prompt(*args.device_prompt);
    if (!device) return std::unexpected(std::string(kUnknownDevicePrompt));
    owner = state::device_owner(state::OwnerKind::bridge, std::move(*device));
  }
  return run_agent_session(args.request, app.state<state::AppState>(), app.state<state::PermissionChannel>(),
                           app.shared_from_this(), RequestOrigin::page, std::move(owner));
}>;

}  // namespace kestrune::commands::agent::session
