// The agent run command's handler: the page's request goes to the session, which reports
// through events; the call is answered once the run has ended.
#include "commands/agent/session/agent_run_command_table.h"
#include "commands/agent/session/session_run.h"
#include "shell/app_handle.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::agent::session {

// The two states are taken by reference first so that a missing one answers with its key.
const shell::Command agent_run_command =
    shell::bind<[](const AgentRunArgs& args, state::AppState&, state::PermissionChannel&, shell::AppHandle& app) {
      return run_agent_session(args.request, app.state<state::AppState>(), app.state<state::PermissionChannel>(),
                               app.shared_from_this(), RequestOrigin::page);
    }>;

}  // namespace kestrune::commands::agent::session
