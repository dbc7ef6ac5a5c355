#include "state/permission_channel.h"

#include <algorithm>

namespace kestrune::state {

std::optional<PermissionMode> parse_permission_mode(std::string_view text) {
  if (text == "standard") return PermissionMode::standard;
  if (text == "trust_session") return PermissionMode::trust_session;
  if (text == "skip_all") return PermissionMode::skip_all;
  return std::nullopt;
}

bool approved_per_program(std::string_view tool_name) {
  return tool_name == "execute_command" || tool_name == "execute_code" || tool_name == "verify_build_or_test" ||
         tool_name == "create_build_script";
}

bool PermissionChannel::auto_approved(std::string_view tool_name) const {
  const PermissionMode current = mode();  // released before the list is read
  if (current == PermissionMode::standard) return false;
  if (current == PermissionMode::skip_all) return true;
  std::lock_guard lock(trusted_mutex_);
  return std::ranges::find(trusted_tools_, tool_name) != trusted_tools_.end();
}

void PermissionChannel::trust_tool(std::string_view tool_name) {
  if (approved_per_program(tool_name)) return;
  std::lock_guard lock(trusted_mutex_);
  if (std::ranges::find(trusted_tools_, tool_name) == trusted_tools_.end()) trusted_tools_.emplace_back(tool_name);
}

void PermissionChannel::clear_trusted() {
  std::lock_guard lock(trusted_mutex_);
  trusted_tools_.clear();
  trusted_commands_.clear();
}

bool PermissionChannel::commands_auto_approved(std::string_view tool_name,
                                               const std::vector<CommandApproval>& commands) const {
  const PermissionMode current = mode();
  if (current == PermissionMode::standard) return false;
  if (current == PermissionMode::skip_all) return true;
  if (commands.empty()) return false;
  std::lock_guard lock(trusted_mutex_);
  const auto trusted = [&](const std::string& form) {
    return !form.empty() && std::ranges::any_of(trusted_commands_, [&](const auto& entry) {
      return entry.first == tool_name && entry.second == form;
    });
  };
  return std::ranges::all_of(
      commands, [&](const CommandApproval& command) { return trusted(command.exact) || trusted(command.general); });
}

void PermissionChannel::trust_commands(std::string_view tool_name, const std::vector<CommandApproval>& commands) {
  if (!approved_per_program(tool_name)) return;
  std::lock_guard lock(trusted_mutex_);
  for (const auto& command : commands) {
    for (const auto* form : {&command.exact, &command.general}) {
      if (form->empty()) continue;
      std::pair<std::string, std::string> entry{std::string(tool_name), *form};
      if (std::ranges::find(trusted_commands_, entry) == trusted_commands_.end()) trusted_commands_.push_back(std::move(entry));
    }
  }
}

std::vector<std::string> PermissionChannel::trusted_tools() const {
  std::lock_guard lock(trusted_mutex_);
  return trusted_tools_;
}

PermissionMode PermissionChannel::mode() const {
  std::lock_guard lock(mode_mutex_);
  return mode_;
}

void PermissionChannel::set_mode(PermissionMode mode) {
  std::lock_guard lock(mode_mutex_);
  mode_ = mode;
}

void PermissionChannel::register_pending(std::string request_id, Responder<PermissionResponse> responder) {
  std::optional<Pending<PermissionResponse>> older;
  {
    std::lock_guard lock(pending_mutex_);
    older =
        std::exchange(pending_permission_, Pending<PermissionResponse>{std::move(request_id), std::move(responder)});
  }
  // `older` closes here, outside the lock.
}

void PermissionChannel::register_pseudo(std::string batch_id, Responder<PseudoBatchResponse> responder) {
  std::optional<Pending<PseudoBatchResponse>> older;
  {
    std::lock_guard lock(pseudo_mutex_);
    older = std::exchange(pending_pseudo_, Pending<PseudoBatchResponse>{std::move(batch_id), std::move(responder)});
  }
}

std::optional<Responder<PermissionResponse>> PermissionChannel::take_pending(std::string_view request_id) {
  std::lock_guard lock(pending_mutex_);
  if (!pending_permission_ || pending_permission_->id != request_id) return std::nullopt;
  auto responder = std::move(pending_permission_->responder);
  pending_permission_.reset();
  return responder;
}

std::optional<Responder<PseudoBatchResponse>> PermissionChannel::take_pseudo(std::string_view batch_id) {
  std::lock_guard lock(pseudo_mutex_);
  if (!pending_pseudo_ || pending_pseudo_->id != batch_id) return std::nullopt;
  auto responder = std::move(pending_pseudo_->responder);
  pending_pseudo_.reset();
  return responder;
}

std::string PermissionChannel::pending_request_id() const {
  std::lock_guard lock(pending_mutex_);
  return pending_permission_ ? pending_permission_->id : std::string();
}

std::string PermissionChannel::pending_batch_id() const {
  std::lock_guard lock(pseudo_mutex_);
  return pending_pseudo_ ? pending_pseudo_->id : std::string();
}

}  // namespace kestrune::state
