#pragma once
// The planning review: the planner writes a plan, the reviewer reviews it, the planner revises it
// from the review, until a review approves or the rounds are used up. Every step is announced and
// ended as a "planning-step" event; the run answers with every ended step and the verdict.

#include <expected>
#include <string>

#include "commands/planning_review/planning_records.h"
#include "commands/planning_review/review_sessions.h"
#include "shell/app_handle.h"
#include "shell/event.h"
#include "state/app_state.h"

namespace kestrune::commands::planning_review {

inline constexpr std::string_view kPlanningStepEvent = "planning-step";
inline constexpr shell::PageEvent<PlanningStep> kPlanningStep{kPlanningStepEvent};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kPlanningStep)};

std::expected<PlanningReviewResult, std::string> planning_review_loop(PlanningReviewRequest request,
                                                                      state::AppState& state,
                                                                      PlanningReviewSessions& sessions,
                                                                      shell::AppHandle& app);

std::expected<void, std::string> planning_review_cancel(PlanningReviewSessions& sessions,
                                                        const std::string& session_id);

}  // namespace kestrune::commands::planning_review
