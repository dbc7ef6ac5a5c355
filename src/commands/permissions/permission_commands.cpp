#include "commands/permissions/permission_commands.h"

#include "base/fill.h"

namespace kestrune::commands::permissions {

std::expected<void, std::string> set_permission_mode(state::PermissionChannel& channel, const std::string& mode) {
  auto parsed = state::parse_permission_mode(mode);
  if (!parsed)
    return std::unexpected(
        base::fill("Invalid permission mode: '{}'. Expected standard, trust_session, or skip_all", mode));
  channel.set_mode(*parsed);
  return {};
}

state::PermissionMode get_permission_mode(const state::PermissionChannel& channel) { return channel.mode(); }

std::expected<void, std::string> agent_permission_response(state::PermissionChannel& channel,
                                                           state::PermissionResponse response) {
  // The page speaks for the user at this machine, who may answer every open question.
  auto responder = channel.take_pending(response.request_id, state::Answerer{}, response.run_id.value_or(""));
  if (!responder) return {};
  if (!responder->send(std::move(response))) return std::unexpected(std::string("Channel closed"));
  return {};
}

std::expected<void, std::string> agent_pseudo_response(state::PermissionChannel& channel,
                                                       state::PseudoBatchResponse response) {
  auto responder = channel.take_pseudo(response.batch_id, state::Answerer{}, response.run_id.value_or(""));
  if (!responder) return {};
  if (!responder->send(std::move(response))) return std::unexpected(std::string("Channel closed"));
  return {};
}

void reset_agent_permissions(state::PermissionChannel& channel) { channel.clear_trusted(); }

}  // namespace kestrune::commands::permissions
