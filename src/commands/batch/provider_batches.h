#pragma once
// OpenAI, Anthropic and Gemini batches: their job objects read leniently into list rows, and
// their results fetched whole into one page, the usage of a batch's answers accounted once.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/batch/batch_rows.h"

namespace kestrune::commands::batch {

BatchListRow parse_openai_batch(const nlohmann::json& batch);
BatchListRow parse_anthropic_batch(const nlohmann::json& batch);
BatchListRow parse_gemini_batch(const nlohmann::json& batch);

// `state`, else `metadata.state`, else "JOB_STATE_UNSPECIFIED".
std::string gemini_batch_state(const nlohmann::json& batch);
const nlohmann::json* parse_gemini_inlined_responses(const nlohmann::json& batch);
std::optional<std::string> gemini_results_file_name(const nlohmann::json& batch);
void parse_gemini_batch_response(const nlohmann::json& items, std::vector<BatchResult>& succeeded,
                                 std::vector<BatchResult>& failed);
std::string gemini_candidate_text(const nlohmann::json& response);
std::string anthropic_content_text(const nlohmann::json& content);

// Each reader asks its provider (the origin given) with a fresh client.
std::expected<BatchResultsPage, std::string> openai_batch_results(std::string_view origin, std::string_view api_key,
                                                                  std::string_view batch_id);
std::expected<BatchResultsPage, std::string> anthropic_batch_results(std::string_view origin,
                                                                     std::string_view api_key,
                                                                     std::string_view batch_id);
std::expected<BatchResultsPage, std::string> gemini_batch_results(std::string_view origin, std::string_view api_key,
                                                                  std::string_view batch_name);

}  // namespace kestrune::commands::batch
