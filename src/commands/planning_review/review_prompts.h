#pragma once
// What the planner and the reviewer are told: their two system prompts and the plan, review and
// revision prompts of each step.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::commands::planning_review {

extern const std::string_view kPlannerSystemPrompt;
extern const std::string_view kReviewerSystemPrompt;
inline constexpr std::string_view kApprovedMarker = "[APPROVED]";
inline constexpr std::string_view kNeedsRevisionMarker = "[NEEDS_REVISION]";

std::string build_plan_prompt(std::string_view task, const std::optional<std::string>& context);
// `round` counts from 0; the plan under review is version `round` + 1.
std::string build_review_prompt(std::string_view task, std::string_view plan, std::uint64_t round);
std::string build_revision_prompt(std::string_view review);

// A review approves when it carries the approval marker and does not also ask for a revision: a
// reviewer that repeats its format line "[APPROVED] or [NEEDS_REVISION]" has not approved.
bool review_approves(std::string_view review);

}  // namespace kestrune::commands::planning_review
