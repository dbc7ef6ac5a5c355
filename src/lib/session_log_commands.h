#pragma once
// Handlers of "list_session_logs" and "get_session_logs" (asynchronous): the page reads the agent
// session logs of a sandbox.

#include "shell/call.h"

namespace kestrune::lib {

void handle_list_session_logs(shell::Call call);
void handle_get_session_logs(shell::Call call);

}  // namespace kestrune::lib
