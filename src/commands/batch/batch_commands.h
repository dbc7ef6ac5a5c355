#pragma once
// The batch commands' bodies: each chooses its road by the batch id ("tai:" names the maker's
// service) and then by the provider word, asks the provider afresh and answers one record or
// one error text. Nothing is kept between calls.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/batch/batch_rows.h"
#include "commands/batch/batch_wire.h"
#include "records/prewritten.h"
#include "state/app_state.h"

namespace kestrune::commands::batch {

std::expected<std::string, std::string> batch_create(const state::AppState& state, std::string_view name);
std::expected<std::uint64_t, std::string> batch_add_requests(const state::AppState& state, std::string_view batch_id,
                                                             const std::vector<BatchRequest>& requests);
std::expected<std::string, std::string> batch_submit(const state::AppState& state, std::string_view provider,
                                                     std::string_view name, std::string_view model,
                                                     const std::vector<BatchPrompt>& prompts,
                                                     const std::optional<std::string>& system_prompt);
std::expected<std::vector<BatchListRow>, std::string> batch_list(const state::AppState& state,
                                                                 std::string_view provider);
std::expected<BatchListRow, std::string> batch_get_status(const state::AppState& state, std::string_view provider,
                                                          std::string_view batch_id);
std::expected<void, std::string> batch_cancel(const state::AppState& state, std::string_view provider,
                                              std::string_view batch_id);
// Saves the rows into `sandbox_path`'s results file when a non-empty path is given and the id
// can be a file name.
std::expected<BatchResultsPage, std::string> batch_fetch_results(const state::AppState& state,
                                                                 std::string_view provider, std::string_view batch_id,
                                                                 const std::optional<std::string>& sandbox_path);

// The same page as the command answers it; xAI's rows are written straight from its pages.
std::expected<records::Prewritten<BatchResultsPage>, std::string> batch_fetch_results_answer(
    const state::AppState& state, std::string_view provider, std::string_view batch_id,
    const std::optional<std::string>& sandbox_path);

// "[ERROR] {}", "(empty response)", the first answer text of the four reply shapes, else the
// response as pretty JSON.
std::string batch_result_text(const BatchResult& row);
// Mode "jsonl", "individual" or "both": "{n} files written to {dir}".
std::expected<std::string, std::string> batch_export_results(std::string_view dir, std::string_view batch_name,
                                                             const BatchResultsPage& results, std::string_view mode);

}  // namespace kestrune::commands::batch
