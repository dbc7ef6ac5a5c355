// The session log commands' handlers: the bodies live with the knowledge store.
#include "commands/session_log/session_log_command_table.h"
#include "knowledge/session_log_reader.h"
#include "shell/bind.h"

namespace kestrune::commands::session_log {
namespace {

struct ListArgs {
  std::string sandbox_path;
};
// The record carries the command's full name, not the struct's; the page's key is sandboxPath.
inline auto describe(records::For<ListArgs> r) {
  return r.record("ListSessionLogsArgs", r.required("sandboxPath", &ListArgs::sandbox_path));
}

struct GetArgs {
  std::string sandbox_path;
  std::string session_id;
};
// Both fields are required: a session is looked up by its id within one sandbox path.
inline auto describe(records::For<GetArgs> r) {
  return r.record("GetSessionLogsArgs", r.required("sandboxPath", &GetArgs::sandbox_path),
                  r.required("sessionId", &GetArgs::session_id));
}

}  // namespace

// The handler is a template argument, so its lambda captures nothing. The extern declaration in
// the included table header gives this const external linkage, which the table's pointer needs.
const shell::Command list_session_logs_command =
    shell::bind<[](const ListArgs& args) { return knowledge::list_session_logs(args.sandbox_path); }>;
const shell::Command get_session_logs_command =
    shell::bind<[](const GetArgs& args) { return knowledge::get_session_logs(args.sandbox_path, args.session_id); }>;

}  // namespace kestrune::commands::session_log
