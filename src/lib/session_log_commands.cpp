/*
 * Both handlers pass the sandbox path from the call straight to the log reader, with no registered
 * state involved. Fetching logs also needs a session id, and a failed read stops either handler
 * before the reader runs.
 */
#include "lib/session_log_commands.h"

#include "knowledge/session_log_reader.h"
#include "lib/command_args.h"

namespace kestrune::lib {

void handle_list_session_logs(shell::Call call) {
  Args args(call);
  auto sandbox_path = args.take<std::string>("sandboxPath");
  if (!args) return;
  answer(call, knowledge::list_session_logs(*sandbox_path));
}

void handle_get_session_logs(shell::Call call) {
  Args args(call);
  auto sandbox_path = args.take<std::string>("sandboxPath");
  auto session_id = args.take<std::string>("sessionId");
  if (!args) return;
  answer(call, knowledge::get_session_logs(*sandbox_path, *session_id));
}

}  // namespace kestrune::lib
