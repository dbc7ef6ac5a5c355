#pragma once
// The scored review of one agent's changes: its patch against the source branch goes to the
// review model with the task, and the model's JSON answer becomes an AgentReview.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "commands/worktree/arena_keys.h"
#include "commands/worktree/arena_records.h"
#include "providers/run_control.h"

namespace kestrune::commands::worktree {

inline constexpr std::size_t kReviewPatchLimit = 15000;

// The patch as sent: whole up to the limit, else cut on a character boundary with a note.
std::string review_patch(std::string_view patch);

// The fourteen-line prompt.
std::string review_prompt(std::string_view task, std::string_view patch);

// The model's answer as a review; "Failed to parse review JSON: …\nRaw: …" when it is not JSON.
std::expected<AgentReview, std::string> parse_review_answer(std::string_view answer, std::string_view agent_id,
                                                            std::string_view model, double cost);

struct ReviewInput {
  std::string model;
  std::string agent_id;
  std::string worktree;
  std::string source_branch;
  std::string task;
};

// The review, and the tokens its call used (written as a usage row by the caller).
struct ReviewOutcome {
  AgentReview review;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  bool called_model = false;
};

std::expected<ReviewOutcome, std::string> review_changes(const ReviewInput& input, const ArenaKeys& keys,
                                                         const providers::RunControl& control);

}  // namespace kestrune::commands::worktree
