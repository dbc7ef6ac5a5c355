#include "commands/planning_review/review_prompts.h"

namespace kestrune::commands::planning_review {

const std::string_view kPlannerSystemPrompt =
    "You are a senior software architect creating implementation plans. Your plans must be:\n"
    "\n"
    "1. **Structured** — Use clear sections: Overview, Architecture, Steps, Risk Assessment\n"
    "2. **Actionable** — Each step should be specific enough for a developer to implement\n"
    "3. **Ordered** — Steps should have clear sequencing and dependencies\n"
    "4. **Complete** — Cover edge cases, error handling, testing strategy\n"
    "\n"
    "Format your plan using markdown with:\n"
    "- ## Section headers\n"
    "- Numbered steps within each section\n"
    "- Code snippets where architecture decisions need illustration\n"
    "- A Risk Assessment section at the end\n"
    "\n"
    "When revising a plan based on reviewer feedback, add a '## Changes from Previous Version' section at the top "
    "explaining what changed and why.";

const std::string_view kReviewerSystemPrompt =
    "You are a meticulous code architecture reviewer. You review implementation plans created by another AI and "
    "provide structured feedback.\n"
    "\n"
    "Your review MUST follow this exact format:\n"
    "\n"
    "## Verdict\n"
    "[APPROVED] or [NEEDS_REVISION]\n"
    "\n"
    "## Strengths\n"
    "- (2-4 bullet points on what the plan does well)\n"
    "\n"
    "## Issues\n"
    "- **[Critical]** (must fix) — description\n"
    "- **[Warning]** (should fix) — description\n"
    "- **[Suggestion]** (nice to have) — description\n"
    "\n"
    "## Specific Recommendations\n"
    "(Numbered list of concrete changes to make)\n"
    "\n"
    "## Missing Considerations\n"
    "(Anything the plan overlooked: security, performance, error handling, testing, accessibility)\n"
    "\n"
    "Rules:\n"
    "- Only mark [APPROVED] if there are zero Critical issues\n"
    "- Be specific: reference exact sections/steps when giving feedback\n"
    "- Do not rewrite the plan — give feedback for the planner to incorporate\n"
    "- Focus on architecture, not style";

std::string build_plan_prompt(std::string_view task, const std::optional<std::string>& context) {
  std::string prompt = "Create a detailed implementation plan for the following task:\n\n## Task\n";
  prompt.append(task).push_back('\n');
  if (context) prompt.append("\n## Project Context\n").append(*context).push_back('\n');
  prompt +=
      "\nProvide a comprehensive, actionable plan with clear phases, specific file changes, and implementation "
      "order.";
  return prompt;
}

std::string build_review_prompt(std::string_view task, std::string_view plan, std::uint64_t round) {
  std::string prompt = "Review the following implementation plan for this task:\n\n## Original Task\n";
  prompt.append(task);
  prompt.append("\n\n## Plan to Review\n").append(plan).push_back('\n');
  if (round > 0) {
    prompt += "\n\nThis is revision #" + std::to_string(round + 1) +
              " of the plan. Pay special attention to whether the planner addressed the feedback from the previous "
              "review round.";
  }
  prompt += "\n\nProvide your structured review following the required format.";
  return prompt;
}

std::string build_revision_prompt(std::string_view review) {
  std::string prompt =
      "The code architecture reviewer has provided feedback on your plan. Please revise the plan to address all "
      "Critical and Warning issues. Add a '## Changes from Previous Version' section at the top explaining what you "
      "changed and why.\n\n## Reviewer Feedback\n";
  prompt.append(review);
  prompt += "\n\nNow provide the complete revised plan.";
  return prompt;
}

bool review_approves(std::string_view review) {
  return review.find(kApprovedMarker) != std::string_view::npos &&
         review.find(kNeedsRevisionMarker) == std::string_view::npos;
}

}  // namespace kestrune::commands::planning_review
