#pragma once
// The bodies of the permission commands: the mode, the two answers and forgetting trusted tools.

#include <expected>
#include <string>

#include "state/permission_channel.h"

namespace kestrune::commands::permissions {

std::expected<void, std::string> set_permission_mode(state::PermissionChannel& channel, const std::string& mode);
state::PermissionMode get_permission_mode(const state::PermissionChannel& channel);
// An answer reaches only the open question with its identifier; any other is dropped (null).
// "Channel closed" when the question's waiter has gone.
std::expected<void, std::string> agent_permission_response(state::PermissionChannel& channel,
                                                           state::PermissionResponse response);
std::expected<void, std::string> agent_pseudo_response(state::PermissionChannel& channel,
                                                       state::PseudoBatchResponse response);
void reset_agent_permissions(state::PermissionChannel& channel);

}  // namespace kestrune::commands::permissions
