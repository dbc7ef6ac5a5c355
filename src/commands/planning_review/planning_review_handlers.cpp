// The planning review commands' handlers: each binds its arguments and the states to its body.
#include "commands/planning_review/planning_review_command_table.h"
#include "commands/planning_review/review_loop.h"
#include "shell/bind.h"

namespace kestrune::commands::planning_review {
namespace {

struct PlanningReviewLoopArgs {
  PlanningReviewRequest request;
};
inline auto describe(records::For<PlanningReviewLoopArgs> r) {
  return r.record("PlanningReviewLoopArgs", r.required("request", &PlanningReviewLoopArgs::request));
}

struct PlanningReviewCancelArgs {
  std::string session_id;
};
inline auto describe(records::For<PlanningReviewCancelArgs> r) {
  return r.record("PlanningReviewCancelArgs", r.required("sessionId", &PlanningReviewCancelArgs::session_id));
}

}  // namespace

const shell::Command planning_review_loop_command =
    shell::bind<[](PlanningReviewLoopArgs args, state::AppState& state, PlanningReviewSessions& sessions,
                   shell::AppHandle& app) {
      return planning_review_loop(std::move(args.request), state, sessions, app);
    }>;

const shell::Command planning_review_cancel_command =
    shell::bind<[](const PlanningReviewCancelArgs& args, PlanningReviewSessions& sessions) {
      return planning_review_cancel(sessions, args.session_id);
    }>;

}  // namespace kestrune::commands::planning_review
