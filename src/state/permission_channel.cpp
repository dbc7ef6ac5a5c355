/*
 * Decides whether a tool call may run without asking and, when the user has to be asked, holds the
 * question's responder until it is taken, withdrawn or displaced. Approvals count per run and per
 * exact tool name, and the mode is looked at before them. A question enters a list through
 * register_*, and take_* hands its responder to the answering side; a responder dropped without a
 * value wakes its waiter with Closed. Mode, approvals, couriers and each kind of question have
 * their own mutex, and no method here holds two of them at once, so there is no lock order to
 * keep.
 */
#include "state/permission_channel.h"

#include <algorithm>

namespace kestrune::state {

// The spellings match those describe() gives the modes in permission_records.h. A mode added there
// needs a line here, or its text yields nothing.
std::optional<PermissionMode> parse_permission_mode(std::string_view text) {
  if (text == "standard") return PermissionMode::standard;
  if (text == "trust_session") return PermissionMode::trust_session;
  if (text == "skip_all") return PermissionMode::skip_all;
  return std::nullopt;
}

// Splits the tools between two stores: trust_tool turns these names away and trust_commands
// accepts no others. Adding a name here moves that tool from approval by name to approval by
// command.
bool approved_per_program(std::string_view tool_name) {
  return tool_name == "execute_command" || tool_name == "execute_code" || tool_name == "verify_build_or_test" ||
         tool_name == "create_build_script";
}

bool PermissionChannel::auto_approved(std::string_view tool_name, std::string_view run_id) const {
  const PermissionMode current = mode();  // released before the list is read
  if (current == PermissionMode::standard) return false;
  if (current == PermissionMode::skip_all) return true;
  std::lock_guard lock(trusted_mutex_);
  // An empty run_id is no wildcard; it matches only entries that were stored with an empty run_id.
  return std::ranges::any_of(trusted_tools_,
                             [&](const auto& entry) { return entry.first == run_id && entry.second == tool_name; });
}

void PermissionChannel::trust_tool(std::string_view tool_name, std::string_view run_id) {
  // Without this return, one remembered approval of execute_command would let auto_approved pass
  // every later command of the run in trust_session mode.
  if (approved_per_program(tool_name)) return;
  std::lock_guard lock(trusted_mutex_);
  std::pair<std::string, std::string> entry{std::string(run_id), std::string(tool_name)};
  if (std::ranges::find(trusted_tools_, entry) == trusted_tools_.end()) trusted_tools_.push_back(std::move(entry));
}

void PermissionChannel::clear_trusted() {
  // asked_ is left alone, so note_asked still reports questions put before the clearing.
  std::lock_guard lock(trusted_mutex_);
  trusted_tools_.clear();
  trusted_commands_.clear();
}

bool PermissionChannel::commands_auto_approved(std::string_view tool_name, const std::vector<CommandApproval>& commands,
                                               std::string_view run_id) const {
  const PermissionMode current = mode();
  if (current == PermissionMode::standard) return false;
  if (current == PermissionMode::skip_all) return true;
  // all_of is true for an empty list, so without this line a call that names no commands would
  // count as approved.
  if (commands.empty()) return false;
  std::lock_guard lock(trusted_mutex_);
  const auto trusted = [&](const std::string& form) {
    // An empty form means "none", so it must not count as a match.
    return !form.empty() && std::ranges::any_of(trusted_commands_, [&](const TrustedCommand& entry) {
      return entry.run_id == run_id && entry.tool == tool_name && entry.form == form;
    });
  };
  // Each command needs a match of its own. Say "ls -a" was approved with the general form "ls": a
  // later "ls -l" with general form "ls" passes, but the same call with a second, unknown command
  // beside it does not.
  return std::ranges::all_of(
      commands, [&](const CommandApproval& command) { return trusted(command.exact) || trusted(command.general); });
}

void PermissionChannel::trust_commands(std::string_view tool_name, const std::vector<CommandApproval>& commands,
                                       std::string_view run_id) {
  if (!approved_per_program(tool_name)) return;
  std::lock_guard lock(trusted_mutex_);
  for (const auto& command : commands) {
    // Pointers, because an initializer list of the strings themselves would copy both.
    for (const auto* form : {&command.exact, &command.general}) {
      if (form->empty()) continue;
      TrustedCommand entry{std::string(run_id), std::string(tool_name), *form};
      if (std::ranges::find(trusted_commands_, entry) == trusted_commands_.end()) trusted_commands_.push_back(std::move(entry));
    }
  }
}

// Looks up and records in one step under the lock: the first call for a run and question returns
// false, a repeat returns true. Calling it merely to check therefore changes the next result.
bool PermissionChannel::note_asked(std::string_view question, std::string_view run_id) {
  std::lock_guard lock(trusted_mutex_);
  std::pair<std::string, std::string> entry{std::string(run_id), std::string(question)};
  if (std::ranges::find(asked_, entry) != asked_.end()) return true;
  asked_.push_back(std::move(entry));
  return false;
}

bool PermissionChannel::trusted_command_begins(std::string_view tool_name, std::string_view start,
                                               std::string_view run_id) const {
  std::lock_guard lock(trusted_mutex_);
  // Compares characters, not words: the start "git pu" matches an approved "git push origin".
  return std::ranges::any_of(trusted_commands_, [&](const TrustedCommand& entry) {
    return entry.run_id == run_id && entry.tool == tool_name && entry.form.starts_with(start);
  });
}

std::vector<std::string> PermissionChannel::trusted_tools() const {
  std::lock_guard lock(trusted_mutex_);
  std::vector<std::string> names;
  // The run is dropped here, so a tool trusted in two runs is listed once, at the place of its
  // first approval.
  for (const auto& [run, tool] : trusted_tools_)
    if (std::ranges::find(names, tool) == names.end()) names.push_back(tool);
  return names;
}

PermissionMode PermissionChannel::mode() const {
  std::lock_guard lock(mode_mutex_);
  return mode_;
}

void PermissionChannel::set_mode(PermissionMode mode) {
  std::lock_guard lock(mode_mutex_);
  mode_ = mode;
}

// The caller holds the list's mutex. Displaced responders go into `closing` instead of being
// destroyed here, because closing one locks its waiter's state and wakes it.
template <class T>
void PermissionChannel::open(std::vector<Pending<T>>& list, std::string id, Responder<T> responder,
                             QuestionOwner owner, std::vector<Responder<T>>& closing) {
  // One open question per run: a run that asks again gave up on its older question.
  for (auto it = list.begin(); it != list.end();) {
    if (it->owner.run_id == owner.run_id) {
      // Must come before the erase, which move-assigns later elements over this one: Responder's
      // assignment closes whatever it still holds, and that would happen under the list's lock.
      closing.push_back(std::move(it->responder));
      it = list.erase(it);
    } else {
      ++it;
    }
  }
  list.push_back({std::move(id), std::move(owner), std::move(responder)});
  // With 32 questions open from other runs, the new one makes 33 and the front, the oldest, goes.
  // The new question sits at the back and is not the one dropped.
  while (list.size() > kOpenRoom) {
    closing.push_back(std::move(list.front().responder));
    list.erase(list.begin());
  }
}

// Searches from the newest back. A question with the right identifier that `by` may not answer, or
// of another run, is passed over and the search goes on to older ones. An empty run_id accepts any
// run.
template <class T>
std::optional<Responder<T>> PermissionChannel::take(std::vector<Pending<T>>& list, std::string_view id,
                                                    const Answerer& by, std::string_view run_id) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->id != id || !may_answer(it->owner, by)) continue;
    if (!run_id.empty() && it->owner.run_id != run_id) continue;
    auto responder = std::move(it->responder);
    // A reverse iterator's base() points one element further on, so the step comes first: for the
    // last element, it.base() is end(), while std::next(it).base() is the element itself.
    list.erase(std::next(it).base());
    return responder;
  }
  return std::nullopt;
}

// Unlike take, this makes no may_answer check and compares run_id even when it is empty, so a run
// reaches only its own question.
template <class T>
std::optional<Responder<T>> PermissionChannel::withdraw(std::vector<Pending<T>>& list, std::string_view id,
                                                        std::string_view run_id) {
  auto it = std::ranges::find_if(list, [&](const Pending<T>& p) { return p.id == id && p.owner.run_id == run_id; });
  if (it == list.end()) return std::nullopt;
  auto responder = std::move(it->responder);
  list.erase(it);
  return responder;
}

void PermissionChannel::register_pending(std::string request_id, Responder<PermissionResponse> responder,
                                         QuestionOwner owner) {
  // Declared ahead of the block so that it outlives the lock.
  std::vector<Responder<PermissionResponse>> older;
  {
    std::lock_guard lock(pending_mutex_);
    open(pending_permission_, std::move(request_id), std::move(responder), std::move(owner), older);
  }
  // `older` closes here, outside the lock.
}

void PermissionChannel::register_pseudo(std::string batch_id, Responder<PseudoBatchResponse> responder,
                                        QuestionOwner owner) {
  std::vector<Responder<PseudoBatchResponse>> older;
  {
    std::lock_guard lock(pseudo_mutex_);
    open(pending_pseudo_, std::move(batch_id), std::move(responder), std::move(owner), older);
  }
}

std::optional<Responder<PermissionResponse>> PermissionChannel::take_pending(std::string_view request_id,
                                                                             const Answerer& by,
                                                                             std::string_view run_id) {
  // Removal happens under the lock, so of two answers racing for one question a single one gets
  // the responder and the other gets nothing. The caller has to send through it; letting it go
  // closes the question.
  std::lock_guard lock(pending_mutex_);
  return take(pending_permission_, request_id, by, run_id);
}

std::optional<Responder<PseudoBatchResponse>> PermissionChannel::take_pseudo(std::string_view batch_id,
                                                                             const Answerer& by,
                                                                             std::string_view run_id) {
  std::lock_guard lock(pseudo_mutex_);
  return take(pending_pseudo_, batch_id, by, run_id);
}

// False when no such question is open any more, for instance because an answer took it first.
bool PermissionChannel::withdraw_pending(std::string_view request_id, std::string_view run_id) {
  std::optional<Responder<PermissionResponse>> taken;
  {
    std::lock_guard lock(pending_mutex_);
    taken = withdraw(pending_permission_, request_id, run_id);
  }
  return taken.has_value();  // closes here, outside the lock
}

bool PermissionChannel::withdraw_pseudo(std::string_view batch_id, std::string_view run_id) {
  std::optional<Responder<PseudoBatchResponse>> taken;
  {
    std::lock_guard lock(pseudo_mutex_);
    taken = withdraw(pending_pseudo_, batch_id, run_id);
  }
  return taken.has_value();
}

std::string PermissionChannel::pending_request_id() const {
  std::lock_guard lock(pending_mutex_);
  return pending_permission_.empty() ? std::string() : pending_permission_.back().id;
}

std::string PermissionChannel::pending_batch_id() const {
  std::lock_guard lock(pseudo_mutex_);
  return pending_pseudo_.empty() ? std::string() : pending_pseudo_.back().id;
}

std::vector<std::string> PermissionChannel::pending_request_ids() const {
  std::lock_guard lock(pending_mutex_);
  std::vector<std::string> ids;
  for (const auto& pending : pending_permission_) ids.push_back(pending.id);
  return ids;
}

std::optional<QuestionOwner> PermissionChannel::pending_owner(std::string_view request_id) const {
  std::lock_guard lock(pending_mutex_);
  // Newest first, as in take. The owner is returned as a copy, so it stays valid after the
  // question closes.
  for (auto it = pending_permission_.rbegin(); it != pending_permission_.rend(); ++it)
    if (it->id == request_id) return it->owner;
  return std::nullopt;
}

void PermissionChannel::set_device_courier(DeviceCourier courier) {
  std::lock_guard lock(courier_mutex_);
  courier_ = std::move(courier);
}

void PermissionChannel::set_relay_courier(DeviceCourier courier) {
  std::lock_guard lock(courier_mutex_);
  relay_courier_ = std::move(courier);
}

void PermissionChannel::tell_device(const QuestionOwner& owner, const std::string& request_id,
                                    const std::string& payload_json) const {
  // Desktop questions, and those without a device identifier, have no courier to go through.
  if (owner.kind == OwnerKind::desktop || !owner.device_id) return;
  DeviceCourier courier;
  {
    std::lock_guard lock(courier_mutex_);
    // Copied under the lock and called after it, so a slow courier blocks nobody and may itself
    // replace a courier without deadlock. A call under way can thus still be running after
    // set_device_courier or set_relay_courier returns, and what the courier captured must live
    // that long.
    courier = owner.kind == OwnerKind::bridge ? courier_ : relay_courier_;
  }
  // An empty function means no courier is set; the question then stays open and is simply not
  // delivered here.
  if (courier) courier(owner, request_id, payload_json);
}

}  // namespace kestrune::state
