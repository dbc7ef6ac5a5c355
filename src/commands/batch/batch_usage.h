#pragma once
// The token usage of fetched batch results: one usage row per batch, however often its results
// are fetched. The batches already accounted are kept in a small file in the data folder, so a
// fetch after a restart does not bill them again; the agent's batch tools share it.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "commands/batch/batch_rows.h"

namespace kestrune::commands::batch {

inline constexpr std::string_view kBatchUsageFile = "batch_usage_accounted.txt";

// Where the accounted batches are kept (start-up: the data folder's file); an empty path keeps
// none. Without a file they are remembered for the process only.
void set_batch_usage_ledger(std::filesystem::path file);

struct BatchUsage {
  std::string model;
  bool model_found = false;  // else "{provider}-batch-unknown" (a found empty name is kept)
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
};

// When the sums are not both 0 and `batch_id` of `provider` has not been accounted: logs
// "[batch/{provider}] tracking completion usage: model={} in={} out={} requests={}" on
// `log_target`, records one priced usage row (source "batch", model "{provider}-batch-unknown"
// when none was found) and remembers the batch. Returns whether a row was recorded.
bool account_batch_usage(std::string_view log_target, std::string_view provider, std::string_view batch_id,
                         BatchUsage usage, std::size_t requests);

// Adds one xAI-style row's usage: its response's "model" when none was found yet, and its
// usage.prompt_tokens and usage.completion_tokens.
void add_result_usage(const BatchResult& row, BatchUsage& usage);

// The usage of xAI-style rows: the first non-empty "model" of the responses, the sums of
// usage.prompt_tokens and usage.completion_tokens; accounted with `account_batch_usage`.
bool batch_result_usage(std::string_view provider, std::string_view batch_id, std::span<const BatchResult> rows);

}  // namespace kestrune::commands::batch
