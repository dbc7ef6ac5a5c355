#pragma once
// The one place where the user's approval policy lives and where a waiting tool call's question
// meets its answer. One instance for the process, shared by the application state, the
// permission commands and every job that asks the user.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/one_shot.h"
#include "state/permission_records.h"

namespace kestrune::state {

// The tools that run commands or code (execute_command, execute_code, verify_build_or_test,
// create_build_script): an approval of one covers the commands the user saw, never the tool.
bool approved_per_program(std::string_view tool_name);

// One command a command-running tool was approved for: the whole command as the guard read it
// (what stands in front of the program included), and, when the guard knows all calls of the
// program (and subcommand) to only read, that form with the same front too.
struct CommandApproval {
  std::string exact;
  std::string general;  // empty when there is none
  friend bool operator==(const CommandApproval&, const CommandApproval&) = default;
};

class PermissionChannel {
 public:
  static constexpr std::string_view kStateKey = "permissionChannel";

  // standard: never; skip_all: always; trust_session: when the tool is on the trusted list, which
  // never holds a tool approved per program.
  bool auto_approved(std::string_view tool_name) const;
  // Appends the name unless it is already there; names match exactly. A tool approved per
  // program is not trusted as a whole.
  void trust_tool(std::string_view tool_name);
  // Clears the trusted tools and commands.
  void clear_trusted();
  std::vector<std::string> trusted_tools() const;

  // standard: never; skip_all: always; trust_session: when there is at least one command and
  // each was approved before for this tool, as it is or in its general form.
  bool commands_auto_approved(std::string_view tool_name, const std::vector<CommandApproval>& commands) const;
  void trust_commands(std::string_view tool_name, const std::vector<CommandApproval>& commands);

  PermissionMode mode() const;
  // Leaves the trusted list as it is.
  void set_mode(PermissionMode mode);

  // Opens a question: an older open question of the same kind is closed (its waiter wakes with
  // Closed). Register before telling the page, so a quick answer finds its responder.
  void register_pending(std::string request_id, Responder<PermissionResponse> responder);
  void register_pseudo(std::string batch_id, Responder<PseudoBatchResponse> responder);
  // Takes the open question's responder only when its identifier is the answer's; another
  // answer leaves the question open.
  std::optional<Responder<PermissionResponse>> take_pending(std::string_view request_id);
  std::optional<Responder<PseudoBatchResponse>> take_pseudo(std::string_view batch_id);
  // The identifiers of the open questions (empty when none).
  std::string pending_request_id() const;
  std::string pending_batch_id() const;

 private:
  template <class T>
  struct Pending {
    std::string id;
    Responder<T> responder;
  };

  mutable std::mutex mode_mutex_;
  PermissionMode mode_ = PermissionMode::trust_session;
  mutable std::mutex trusted_mutex_;
  std::vector<std::string> trusted_tools_;
  std::vector<std::pair<std::string, std::string>> trusted_commands_;  // (tool, exact or general form)
  mutable std::mutex pending_mutex_;
  std::optional<Pending<PermissionResponse>> pending_permission_;
  mutable std::mutex pseudo_mutex_;
  std::optional<Pending<PseudoBatchResponse>> pending_pseudo_;
};

}  // namespace kestrune::state
