#pragma once
// "worktree-event": the eight kinds of progress the page follows an arena by. Each payload's
// first key is "type"; every field of its kind is always written, except a verification's
// "notRun", present only when the tests could not run.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/worktree/arena_records.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::worktree {

inline constexpr std::string_view kWorktreeEvent = "worktree-event";

std::string agent_started_event(std::string_view arena_id, std::string_view agent_id);
std::string agent_activity_event(std::string_view arena_id, std::string_view agent_id, const AgentActivity& activity);
std::string agent_text_event(std::string_view arena_id, std::string_view agent_id, std::string_view text);
std::string agent_completed_event(std::string_view arena_id, std::string_view agent_id, std::string_view output,
                                  double cost);
std::string agent_failed_event(std::string_view arena_id, std::string_view agent_id, std::string_view error);
std::string agent_verification_event(std::string_view arena_id, std::string_view agent_id, std::uint64_t attempt,
                                     bool passed, std::uint32_t tests_passed, std::uint32_t tests_failed,
                                     std::string_view output, const std::optional<std::string>& not_run = std::nullopt);
std::string agent_review_event(std::string_view arena_id, const AgentReview& review);
std::string arena_completed_event(std::string_view arena_id, double total_cost);

// Sends one payload to every page; nothing without an application.
void emit_worktree_event(const std::shared_ptr<shell::AppHandle>& app, std::string payload);

}  // namespace kestrune::commands::worktree
