#pragma once
// "worktree-event": the eight kinds of progress the page follows an arena by. Each payload's
// first key is "type"; every field of its kind is always written, except a verification's
// "notRun", present only when the tests could not run.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "commands/worktree/arena_records.h"
#include "shell/event.h"

namespace kestrune::commands::worktree {

namespace arena_event {
struct AgentStarted {
  std::string arena_id;
  std::string agent_id;
};
struct AgentActivityEvent {
  std::string arena_id;
  std::string agent_id;
  AgentActivity activity;
};
struct AgentText {
  std::string arena_id;
  std::string agent_id;
  std::string text;
};
struct AgentCompleted {
  std::string arena_id;
  std::string agent_id;
  std::string output;
  double cost = 0;
};
struct AgentFailed {
  std::string arena_id;
  std::string agent_id;
  std::string error;
};
struct AgentVerification {
  std::string arena_id;
  std::string agent_id;
  std::uint64_t attempt = 0;
  bool passed = false;
  std::uint32_t tests_passed = 0;
  std::uint32_t tests_failed = 0;
  std::string output;
  std::optional<std::string> not_run;
};
struct AgentReviewed {
  std::string arena_id;
  AgentReview review;
};
struct ArenaCompleted {
  std::string arena_id;
  double total_cost = 0;
};
}  // namespace arena_event

struct WorktreeEvent
    : std::variant<arena_event::AgentStarted, arena_event::AgentActivityEvent, arena_event::AgentText,
                   arena_event::AgentCompleted, arena_event::AgentFailed, arena_event::AgentVerification,
                   arena_event::AgentReviewed, arena_event::ArenaCompleted> {
  using variant::variant;
};
inline auto describe(records::For<WorktreeEvent> e) {
  using namespace arena_event;
  return e.internally_tagged(
      "WorktreeEvent", "type",
      e.fields<AgentStarted>("AgentStarted", "agent_started", e.required("arenaId", &AgentStarted::arena_id),
                             e.required("agentId", &AgentStarted::agent_id)),
      e.fields<AgentActivityEvent>("AgentActivity", "agent_activity",
                                   e.required("arenaId", &AgentActivityEvent::arena_id),
                                   e.required("agentId", &AgentActivityEvent::agent_id),
                                   e.required("activity", &AgentActivityEvent::activity)),
      e.fields<AgentText>("AgentText", "agent_text", e.required("arenaId", &AgentText::arena_id),
                          e.required("agentId", &AgentText::agent_id), e.required("text", &AgentText::text)),
      e.fields<AgentCompleted>("AgentCompleted", "agent_completed", e.required("arenaId", &AgentCompleted::arena_id),
                               e.required("agentId", &AgentCompleted::agent_id),
                               e.required("output", &AgentCompleted::output), e.required("cost", &AgentCompleted::cost)),
      e.fields<AgentFailed>("AgentFailed", "agent_failed", e.required("arenaId", &AgentFailed::arena_id),
                            e.required("agentId", &AgentFailed::agent_id), e.required("error", &AgentFailed::error)),
      e.fields<AgentVerification>(
          "AgentVerification", "agent_verification", e.required("arenaId", &AgentVerification::arena_id),
          e.required("agentId", &AgentVerification::agent_id), e.required("attempt", &AgentVerification::attempt),
          e.required("passed", &AgentVerification::passed),
          e.required("testsPassed", &AgentVerification::tests_passed),
          e.required("testsFailed", &AgentVerification::tests_failed),
          e.required("output", &AgentVerification::output), e.omitted("notRun", &AgentVerification::not_run)),
      e.fields<AgentReviewed>("AgentReview", "agent_review", e.required("arenaId", &AgentReviewed::arena_id),
                              e.required("review", &AgentReviewed::review)),
      e.fields<ArenaCompleted>("ArenaCompleted", "arena_completed", e.required("arenaId", &ArenaCompleted::arena_id),
                               e.required("totalCost", &ArenaCompleted::total_cost)));
}

inline constexpr shell::PageEvent<WorktreeEvent> kWorktreeEvent{"worktree-event"};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kWorktreeEvent)};

WorktreeEvent agent_started_event(std::string_view arena_id, std::string_view agent_id);
WorktreeEvent agent_activity_event(std::string_view arena_id, std::string_view agent_id, const AgentActivity& activity);
WorktreeEvent agent_text_event(std::string_view arena_id, std::string_view agent_id, std::string_view text);
WorktreeEvent agent_completed_event(std::string_view arena_id, std::string_view agent_id, std::string_view output,
                                    double cost);
WorktreeEvent agent_failed_event(std::string_view arena_id, std::string_view agent_id, std::string_view error);
WorktreeEvent agent_verification_event(std::string_view arena_id, std::string_view agent_id, std::uint64_t attempt,
                                       bool passed, std::uint32_t tests_passed, std::uint32_t tests_failed,
                                       std::string_view output,
                                       const std::optional<std::string>& not_run = std::nullopt);
WorktreeEvent agent_review_event(std::string_view arena_id, const AgentReview& review);
WorktreeEvent arena_completed_event(std::string_view arena_id, double total_cost);

// Sends one event to every page; nothing without an application.
void emit_worktree_event(const std::shared_ptr<shell::AppHandle>& app, const WorktreeEvent& event);

}  // namespace kestrune::commands::worktree
