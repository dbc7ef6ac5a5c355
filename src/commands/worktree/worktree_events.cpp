#include "commands/worktree/worktree_events.h"

#include <nlohmann/json.hpp>

#include "shell/app_handle.h"

namespace kestrune::commands::worktree {
namespace {

std::string quoted(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// {"type":"<kind>","arenaId":"…" and, when given, "agentId":"…"; the caller adds the rest and "}".
std::string opening(std::string_view kind, std::string_view arena_id, const std::string_view* agent_id) {
  std::string text = "{\"type\":" + quoted(kind) + ",\"arenaId\":" + quoted(arena_id);
  if (agent_id) text += ",\"agentId\":" + quoted(*agent_id);
  return text;
}

std::string number(double value) { return records::to_text(value); }

}  // namespace

std::string agent_started_event(std::string_view arena_id, std::string_view agent_id) {
  return opening("agent_started", arena_id, &agent_id) + "}";
}

std::string agent_activity_event(std::string_view arena_id, std::string_view agent_id, const AgentActivity& activity) {
  return opening("agent_activity", arena_id, &agent_id) + ",\"activity\":" + records::to_text(activity) + "}";
}

std::string agent_text_event(std::string_view arena_id, std::string_view agent_id, std::string_view text) {
  return opening("agent_text", arena_id, &agent_id) + ",\"text\":" + quoted(text) + "}";
}

std::string agent_completed_event(std::string_view arena_id, std::string_view agent_id, std::string_view output,
                                  double cost) {
  return opening("agent_completed", arena_id, &agent_id) + ",\"output\":" + quoted(output) +
         ",\"cost\":" + number(cost) + "}";
}

std::string agent_failed_event(std::string_view arena_id, std::string_view agent_id, std::string_view error) {
  return opening("agent_failed", arena_id, &agent_id) + ",\"error\":" + quoted(error) + "}";
}

std::string agent_verification_event(std::string_view arena_id, std::string_view agent_id, std::uint64_t attempt,
                                     bool passed, std::uint32_t tests_passed, std::uint32_t tests_failed,
                                     std::string_view output, const std::optional<std::string>& not_run) {
  return opening("agent_verification", arena_id, &agent_id) + ",\"attempt\":" + std::to_string(attempt) +
         ",\"passed\":" + (passed ? "true" : "false") + ",\"testsPassed\":" + std::to_string(tests_passed) +
         ",\"testsFailed\":" + std::to_string(tests_failed) + ",\"output\":" + quoted(output) +
         (not_run ? ",\"notRun\":" + quoted(std::string_view(*not_run)) : std::string()) + "}";
}

std::string agent_review_event(std::string_view arena_id, const AgentReview& review) {
  return opening("agent_review", arena_id, nullptr) + ",\"review\":" + records::to_text(review) + "}";
}

std::string arena_completed_event(std::string_view arena_id, double total_cost) {
  return opening("arena_completed", arena_id, nullptr) + ",\"totalCost\":" + number(total_cost) + "}";
}

void emit_worktree_event(const std::shared_ptr<shell::AppHandle>& app, std::string payload) {
  if (app) app->emit(kWorktreeEvent, std::move(payload));
}

}  // namespace kestrune::commands::worktree
