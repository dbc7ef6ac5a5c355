#include "commands/permissions/approval_requests.h"

#include "commands/permissions/tool_guards.h"
#include "shell/app_handle.h"

namespace kestrune::commands::permissions {
namespace {

template <class Response>
AskOutcome<Response> to_outcome(std::variant<Response, state::Closed, state::TimedOut> waited) {
  return waited;
}

std::vector<state::ProgramApproval> program_approvals(std::string_view tool_name, std::string_view arguments) {
  std::vector<state::ProgramApproval> approvals;
  for (auto& risk : program_risks(tool_name, arguments))
    approvals.push_back({std::string(tool_name), std::move(risk.program), risk.high_risk});
  return approvals;
}

}  // namespace

AskOutcome<state::PermissionResponse> ask_permission(state::PermissionChannel& channel, shell::AppHandle& app,
                                                     const std::string& request_id, std::string payload_json,
                                                     std::chrono::milliseconds timeout) {
  auto [responder, receiver] = state::make_one_shot<state::PermissionResponse>();
  // Registered before the page hears of it, so that a quick answer finds its question.
  channel.register_pending(request_id, std::move(responder));
  app.emit(kPermissionRequestEvent, std::move(payload_json));
  return to_outcome(receiver.wait_for(timeout));
}

AskOutcome<state::PermissionResponse> ask_permission(state::PermissionChannel& channel, shell::AppHandle& app,
                                                     const AgentPermissionRequest& request,
                                                     std::chrono::milliseconds timeout) {
  return ask_permission(channel, app, request.request_id, records::to_text(request), timeout);
}

AskOutcome<state::PseudoBatchResponse> ask_pseudo_batch(state::PermissionChannel& channel, shell::AppHandle& app,
                                                        const PseudoBatchRequest& request,
                                                        std::chrono::milliseconds timeout) {
  auto [responder, receiver] = state::make_one_shot<state::PseudoBatchResponse>();
  channel.register_pseudo(request.batch_id, std::move(responder));
  app.emit(kPseudoRequestEvent, records::to_text(request));
  return to_outcome(receiver.wait_for(timeout));
}

void apply_approval(state::PermissionChannel& channel, std::string_view tool_name,
                    const state::PermissionResponse& response) {
  if (!response.approved) return;
  if (response.remember || channel.mode() == state::PermissionMode::trust_session) channel.trust_tool(tool_name);
}

void apply_approval(state::PermissionChannel& channel, std::string_view tool_name, std::string_view arguments,
                    const state::PermissionResponse& response) {
  if (!state::approved_per_program(tool_name)) return apply_approval(channel, tool_name, response);
  if (!response.approved) return;
  if (response.remember || channel.mode() == state::PermissionMode::trust_session)
    channel.trust_programs(program_approvals(tool_name, arguments));
}

bool call_auto_approved(const state::PermissionChannel& channel, std::string_view tool_name,
                        std::string_view arguments) {
  if (!state::approved_per_program(tool_name)) return channel.auto_approved(tool_name);
  return channel.programs_auto_approved(program_approvals(tool_name, arguments));
}

}  // namespace kestrune::commands::permissions
