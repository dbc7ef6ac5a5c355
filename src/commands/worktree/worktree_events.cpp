#include "commands/worktree/worktree_events.h"

#include "shell/app_handle.h"

namespace kestrune::commands::worktree {

using namespace arena_event;

WorktreeEvent agent_started_event(std::string_view arena_id, std::string_view agent_id) {
  return AgentStarted{std::string(arena_id), std::string(agent_id)};
}

WorktreeEvent agent_activity_event(std::string_view arena_id, std::string_view agent_id, const AgentActivity& activity) {
  return AgentActivityEvent{std::string(arena_id), std::string(agent_id), activity};
}

WorktreeEvent agent_text_event(std::string_view arena_id, std::string_view agent_id, std::string_view text) {
  return AgentText{std::string(arena_id), std::string(agent_id), std::string(text)};
}

WorktreeEvent agent_completed_event(std::string_view arena_id, std::string_view agent_id, std::string_view output,
                                    double cost) {
  return AgentCompleted{std::string(arena_id), std::string(agent_id), std::string(output), cost};
}

WorktreeEvent agent_failed_event(std::string_view arena_id, std::string_view agent_id, std::string_view error) {
  return AgentFailed{std::string(arena_id), std::string(agent_id), std::string(error)};
}

WorktreeEvent agent_verification_event(std::string_view arena_id, std::string_view agent_id, std::uint64_t attempt,
                                       bool passed, std::uint32_t tests_passed, std::uint32_t tests_failed,
                                       std::string_view output, const std::optional<std::string>& not_run) {
  return AgentVerification{std::string(arena_id), std::string(agent_id), attempt,           passed,
                           tests_passed,          tests_failed,          std::string(output), not_run};
}

WorktreeEvent agent_review_event(std::string_view arena_id, const AgentReview& review) {
  return AgentReviewed{std::string(arena_id), review};
}

WorktreeEvent arena_completed_event(std::string_view arena_id, double total_cost) {
  return ArenaCompleted{std::string(arena_id), total_cost};
}

void emit_worktree_event(const std::shared_ptr<shell::AppHandle>& app, const WorktreeEvent& event) {
  if (app) shell::emit(*app, kWorktreeEvent, event);
}

}  // namespace kestrune::commands::worktree
