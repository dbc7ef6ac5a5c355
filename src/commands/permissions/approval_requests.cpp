#include "commands/permissions/approval_requests.h"

#include <algorithm>

#include "commands/permissions/tool_guards.h"
#include "shell/app_handle.h"
#include "shell/event.h"

namespace kestrune::commands::permissions {
namespace {

template <class Response>
AskOutcome<Response> to_outcome(std::variant<Response, state::Closed, state::TimedOut> waited) {
  return waited;
}

std::vector<state::CommandApproval> approvals(const CommandCover& cover) {
  std::vector<state::CommandApproval> out;
  if (cover.ask_reason) return out;
  for (const auto& command : cover.commands) out.push_back({command.exact, command.general});
  return out;
}

}  // namespace

AskOutcome<state::PermissionResponse> ask_permission(state::PermissionChannel& channel, shell::AppHandle& app,
                                                     const AgentPermissionRequest& request,
                                                     std::chrono::milliseconds timeout, const Asker& asker) {
  AgentPermissionRequest question = request;
  question.owner = asker.owner;
  auto [responder, receiver] = state::make_one_shot<state::PermissionResponse>();
  // Registered before anyone hears of it, so that a quick answer finds its question.
  channel.register_pending(question.request_id, std::move(responder), asker.owner);
  const PermissionQuestion payload{question};
  shell::emit(app, kPermissionRequest, payload);
  channel.tell_device(asker.owner, question.request_id, shell::payload_text(payload));
  AskOutcome<state::PermissionResponse> outcome = state::Closed{};
  {
    // A stopped run withdraws its question, which ends the wait at once.
    std::stop_callback withdraw(asker.stop, [&channel, &question] {
      channel.withdraw_pending(question.request_id, question.owner->run_id);
    });
    if (!asker.stop.stop_requested()) outcome = to_outcome(receiver.wait_for(timeout));
  }
  tell_question_closed(app, question.request_id);
  return outcome;
}

AskOutcome<state::PseudoBatchResponse> ask_pseudo_batch(state::PermissionChannel& channel, shell::AppHandle& app,
                                                        const PseudoBatchRequest& request,
                                                        std::chrono::milliseconds timeout, const Asker& asker) {
  PseudoBatchRequest question = request;
  question.owner = asker.owner;
  auto [responder, receiver] = state::make_one_shot<state::PseudoBatchResponse>();
  channel.register_pseudo(question.batch_id, std::move(responder), asker.owner);
  shell::emit(app, kPseudoRequest, question);
  AskOutcome<state::PseudoBatchResponse> outcome = state::Closed{};
  {
    std::stop_callback withdraw(asker.stop, [&channel, &question] {
      channel.withdraw_pseudo(question.batch_id, question.owner->run_id);
    });
    if (!asker.stop.stop_requested()) outcome = to_outcome(receiver.wait_for(timeout));
  }
  tell_question_closed(app, question.batch_id);
  return outcome;
}

void tell_question_closed(shell::AppHandle& app, const std::string& request_id) {
  try {
    shell::emit(app, kPermissionClosed, QuestionClosed{request_id});
  } catch (...) {
  }
}

void apply_approval(state::PermissionChannel& channel, std::string_view tool_name,
                    const state::PermissionResponse& response, std::string_view run_id) {
  if (!response.approved) return;
  if (response.remember || channel.mode() == state::PermissionMode::trust_session)
    channel.trust_tool(tool_name, run_id);
}

const CommandCover& CallCover::cover() const {
  if (!cover_) cover_ = command_cover(tool_name_, arguments_, project_);
  return *cover_;
}

void apply_approval(state::PermissionChannel& channel, std::string_view tool_name, std::string_view arguments,
                    std::string_view project, const state::PermissionResponse& response, std::string_view run_id) {
  apply_approval(channel, CallCover(tool_name, arguments, project), response, run_id);
}

void apply_approval(state::PermissionChannel& channel, const CallCover& call, const state::PermissionResponse& response,
                    std::string_view run_id) {
  if (!state::approved_per_program(call.tool_name())) return apply_approval(channel, call.tool_name(), response, run_id);
  if (!response.approved) return;
  if (response.remember || channel.mode() == state::PermissionMode::trust_session)
    channel.trust_commands(call.tool_name(), approvals(call.cover()), run_id);
}

bool call_auto_approved(const state::PermissionChannel& channel, std::string_view tool_name,
                        std::string_view arguments, std::string_view project, std::string_view run_id) {
  return call_auto_approved(channel, CallCover(tool_name, arguments, project), run_id);
}

bool call_auto_approved(const state::PermissionChannel& channel, const CallCover& call, std::string_view run_id) {
  if (!state::approved_per_program(call.tool_name())) return channel.auto_approved(call.tool_name(), run_id);
  if (channel.mode() == state::PermissionMode::skip_all) return true;
  return channel.commands_auto_approved(call.tool_name(), approvals(call.cover()), run_id);
}

void describe_cover(AgentPermissionRequest& request, std::string_view arguments, std::string_view project,
                    bool trusting) {
  describe_cover(request, CallCover(request.tool_name, arguments, project), trusting);
}

void describe_cover(AgentPermissionRequest& request, const CallCover& call, bool trusting) {
  if (!runs_commands(call.tool_name())) return;
  const CommandCover& cover = call.cover();
  request.high_risk = request.high_risk || cover.high_risk;
  // In "standard" every call is asked: nothing is remembered that would let one through.
  if (!trusting) return;
  std::vector<std::string> remembered;
  if (!cover.ask_reason)
    for (const auto& command : cover.commands)
      if (std::ranges::find(remembered, command.shown) == remembered.end()) remembered.push_back(command.shown);
  request.remembers = std::move(remembered);
  request.ask_reason = cover.ask_reason;
}

}  // namespace kestrune::commands::permissions
