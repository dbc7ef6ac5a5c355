#pragma once
// list_session_logs and get_session_logs: the page reads the agent session logs of a sandbox.

#include "shell/call.h"

namespace kestrune::commands::session_log {

void handle_list_session_logs(shell::Call call);
void handle_get_session_logs(shell::Call call);

}  // namespace kestrune::commands::session_log
