#pragma once
// The one place where the user's approval policy lives and where a waiting tool call's question
// meets its answer. One instance for the process, shared by the application state, the
// permission commands and every job that asks the user.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/agent_runs.h"
#include "state/one_shot.h"
#include "state/permission_records.h"
#include "state/question_owner.h"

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

  // standard: never; skip_all: always; trust_session: when the tool is on the trusted list of the
  // run `run_id`, which never holds a tool approved per program. What one run's owner approved
  // lets nothing of another run through.
  bool auto_approved(std::string_view tool_name, std::string_view run_id = {}) const;
  // Appends the name to the run's list unless it is already there; names match exactly. A tool
  // approved per program is not trusted as a whole.
  void trust_tool(std::string_view tool_name, std::string_view run_id = {});
  // Clears the trusted tools and commands of every run.
  void clear_trusted();
  // The names trusted in any run.
  std::vector<std::string> trusted_tools() const;

  // standard: never; skip_all: always; trust_session: when there is at least one command and
  // each was approved before for this tool in the run `run_id`, as it is or in its general form.
  bool commands_auto_approved(std::string_view tool_name, const std::vector<CommandApproval>& commands,
                              std::string_view run_id = {}) const;
  void trust_commands(std::string_view tool_name, const std::vector<CommandApproval>& commands,
                      std::string_view run_id = {});

  // Notes that run `run_id` asks about `question` (a call's tool and arguments); true when the
  // run asked about the same before.
  bool note_asked(std::string_view question, std::string_view run_id = {});
  // Whether any command approved for this tool in the run `run_id` begins with `start` (the same
  // front and program, approved with other arguments).
  bool trusted_command_begins(std::string_view tool_name, std::string_view start, std::string_view run_id = {}) const;

  PermissionMode mode() const;
  // Leaves the trusted list as it is.
  void set_mode(PermissionMode mode);

  // Opens a question of `owner`'s run: an older open question of the same run (and of the same
  // kind) is closed (its waiter wakes with Closed); questions of other runs stay open. Register
  // before telling anyone, so a quick answer finds its responder.
  void register_pending(std::string request_id, Responder<PermissionResponse> responder, QuestionOwner owner = {});
  void register_pseudo(std::string batch_id, Responder<PseudoBatchResponse> responder, QuestionOwner owner = {});
  // Takes an open question's responder for an answer from `by`, only when the question is one
  // `by` may answer (see may_answer); with `run_id`, only that run's. Of two open questions with
  // the same identifier the newest is taken. Any other answer leaves every question open.
  std::optional<Responder<PermissionResponse>> take_pending(std::string_view request_id, const Answerer& by = {},
                                                            std::string_view run_id = {});
  std::optional<Responder<PseudoBatchResponse>> take_pseudo(std::string_view batch_id, const Answerer& by = {},
                                                            std::string_view run_id = {});
  // Closes run `run_id`'s open question `request_id` (a stopped run withdraws what it asked).
  bool withdraw_pending(std::string_view request_id, std::string_view run_id);
  bool withdraw_pseudo(std::string_view batch_id, std::string_view run_id);
  // The identifier of the newest open question (empty when none), and all of them, oldest first.
  std::string pending_request_id() const;
  std::string pending_batch_id() const;
  std::vector<std::string> pending_request_ids() const;
  // Whose the open question is; nothing when none is open under that identifier.
  std::optional<QuestionOwner> pending_owner(std::string_view request_id) const;

  // Puts a question to the device whose run asked it (set by the local bridge while it runs);
  // the payload is the question's event payload.
  using DeviceCourier = std::function<void(const QuestionOwner& owner, const std::string& request_id,
                                           const std::string& payload_json)>;
  void set_device_courier(DeviceCourier courier);
  // The same for the device paired over the relay (set by the relay's listener while it runs).
  void set_relay_courier(DeviceCourier courier);
  // Hands the question to the courier of its owner's kind when its owner is a device.
  void tell_device(const QuestionOwner& owner, const std::string& request_id, const std::string& payload_json) const;

  // The agent runs under way, for the devices' Stop and the kill switch.
  AgentRuns& runs() const { return *runs_; }

  // At most this many questions of each kind are open; a newer one closes the oldest.
  static constexpr std::size_t kOpenRoom = 32;

 private:
  template <class T>
  struct Pending {
    std::string id;
    QuestionOwner owner;
    Responder<T> responder;
  };
  template <class T>
  static void open(std::vector<Pending<T>>& list, std::string id, Responder<T> responder, QuestionOwner owner,
                   std::vector<Responder<T>>& closing);
  template <class T>
  static std::optional<Responder<T>> take(std::vector<Pending<T>>& list, std::string_view id, const Answerer& by,
                                          std::string_view run_id);

  template <class T>
  static std::optional<Responder<T>> withdraw(std::vector<Pending<T>>& list, std::string_view id,
                                              std::string_view run_id);

  mutable std::mutex mode_mutex_;
  PermissionMode mode_ = PermissionMode::trust_session;
  mutable std::mutex trusted_mutex_;
  struct TrustedCommand {
    std::string run_id;
    std::string tool;
    std::string form;  // exact or general
    friend bool operator==(const TrustedCommand&, const TrustedCommand&) = default;
  };
  std::vector<std::pair<std::string, std::string>> trusted_tools_;  // (run id, tool)
  std::vector<TrustedCommand> trusted_commands_;
  std::vector<std::pair<std::string, std::string>> asked_;  // (run id, question)
  mutable std::mutex pending_mutex_;
  std::vector<Pending<PermissionResponse>> pending_permission_;  // oldest first
  mutable std::mutex pseudo_mutex_;
  std::vector<Pending<PseudoBatchResponse>> pending_pseudo_;
  mutable std::mutex courier_mutex_;
  DeviceCourier courier_;
  DeviceCourier relay_courier_;
  std::shared_ptr<AgentRuns> runs_ = AgentRuns::create();
};

}  // namespace kestrune::state
