#include "commands/worktree/review.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/http_reason.h"
#include "commands/worktree/review_call.h"
#include "commands/worktree/worktree_git.h"
#include "providers/openai/code_fences.h"
#include "providers/wire_text.h"

namespace kestrune::commands::worktree {
namespace {

constexpr std::string_view kSystemText = "You are a precise code reviewer. Respond only with valid JSON.";

std::vector<std::string> texts_of(const nlohmann::json& value, std::string_view key) {
  std::vector<std::string> texts;
  auto it = value.find(key);
  if (it == value.end() || !it->is_array()) return texts;
  for (const auto& element : *it) {
    if (element.is_string()) texts.push_back(element.get<std::string>());
  }
  return texts;
}

}  // namespace

std::string review_patch(std::string_view patch) {
  if (patch.size() <= kReviewPatchLimit) return std::string(patch);
  return std::string(providers::utf8_prefix(patch, kReviewPatchLimit)) + "...\n(diff truncated at " +
         std::to_string(kReviewPatchLimit) + " chars)";
}

std::string review_prompt(std::string_view task, std::string_view patch) {
  std::string prompt = "You are a code reviewer. Review the following code changes made by an AI agent.\n\n";
  prompt += "## Task Given to the Agent\n";
  prompt += task;
  prompt += "\n\n## Code Diff\n```diff\n";
  prompt += patch;
  prompt += "\n```\n\n## Instructions\n";
  prompt += "Rate the quality of the implementation on a scale of 1-10 and provide structured feedback.\n";
  prompt += "Respond with ONLY a JSON object (no markdown fences, no other text):\n";
  prompt += R"({"score": <number 1-10>, "summary": "<1-2 sentence summary>", "strengths": ["<strength 1>", ...], )"
            R"("improvements": ["<improvement 1>", ...]})";
  return prompt;
}

std::expected<AgentReview, std::string> parse_review_answer(std::string_view answer, std::string_view agent_id,
                                                            std::string_view model, double cost) {
  const std::string cleaned = providers::openai::strip_code_fences(answer);
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(cleaned);
  } catch (const nlohmann::json::exception&) {
    return std::unexpected("Failed to parse review JSON: " + base::answer_not_understood(cleaned) + "\nRaw: " +
                           std::string(answer));
  }
  AgentReview review;
  review.agent_id = std::string(agent_id);
  review.review_model = std::string(model);
  review.review_cost = cost;
  review.score = 5.0;
  review.summary = "No summary provided";
  if (parsed.is_object()) {
    if (auto it = parsed.find("score"); it != parsed.end() && it->is_number()) review.score = it->get<double>();
    if (auto it = parsed.find("summary"); it != parsed.end() && it->is_string()) review.summary = it->get<std::string>();
    review.strengths = texts_of(parsed, "strengths");
    review.improvements = texts_of(parsed, "improvements");
  }
  review.score = std::clamp(review.score, 1.0, 10.0);
  return review;
}

std::expected<ReviewOutcome, std::string> review_changes(const ReviewInput& input, const ArenaKeys& keys,
                                                         const providers::RunControl& control) {
  const auto diff = diff_stat(input.worktree, input.source_branch);
  ReviewOutcome outcome;
  if (diff.patch.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
    outcome.review = {input.agent_id, 1.0, "No changes were made by the agent.", {},
                      {"Agent produced no code changes"}, input.model, 0.0};
    return outcome;
  }
  const std::string prompt = review_prompt(input.task, review_patch(diff.patch));
  auto reply = review_call(prompt, std::string(kSystemText), input.model, 1024, keys, control);
  if (!reply) return std::unexpected("Review API call failed: " + reply.error().display());
  const double cost = providers::price_tokens(input.model, reply->input_tokens, reply->output_tokens);
  auto review = parse_review_answer(reply->text, input.agent_id, input.model, cost);
  if (!review) return std::unexpected(review.error());
  outcome.review = std::move(*review);
  outcome.input_tokens = reply->input_tokens;
  outcome.output_tokens = reply->output_tokens;
  outcome.called_model = true;
  return outcome;
}

}  // namespace kestrune::commands::worktree
