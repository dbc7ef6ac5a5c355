#pragma once
// xAI's batch interface: create a batch, add requests to it, read its counters and all of its
// results page by page, list and cancel batches. Every call is one HTTP exchange (results: one
// per page) with the bearer key; failures come back as the texts the commands and tools show.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/batch/batch_rows.h"
#include "commands/batch/xai_results_writer.h"

namespace kestrune::commands::batch {

// `base_url` is the xAI origin (a trailing "/v1" is taken off before "/v1/batches").
struct XaiBatchTarget {
  std::string api_key;
  std::string base_url;
};

// An xAI batch object as a list row: top-level members first, xAI's `batch_id`, nested `state`
// counters and `create_time`/`expire_time` as fallbacks; `id` falls back to `requested_id`.
BatchListRow xai_batch_summary(const nlohmann::json& value, std::string_view requested_id);
// One result row; its status is "failed" when it has an "error" key of any value.
BatchResult xai_batch_row(nlohmann::json value);

std::expected<std::string, std::string> xai_batch_create(const XaiBatchTarget& target, std::string_view name);
// The number of requests sent.
std::expected<std::uint64_t, std::string> xai_batch_add_requests(const XaiBatchTarget& target,
                                                                 std::string_view batch_id,
                                                                 const std::vector<BatchRequest>& requests);
std::expected<BatchListRow, std::string> xai_batch_status(const XaiBatchTarget& target, std::string_view batch_id);
// Every page's rows, no token; the usage of the succeeded rows accounted once per batch.
std::expected<BatchResultsPage, std::string> xai_batch_results(const XaiBatchTarget& target,
                                                               std::string_view batch_id);
// The same rows written straight into their JSON form as the answer and the results file keep
// them; the usage accounted as above.
std::expected<WrittenResults, std::string> xai_batch_results_written(const XaiBatchTarget& target,
                                                                     std::string_view batch_id);
std::expected<std::vector<BatchListRow>, std::string> xai_batch_list(const XaiBatchTarget& target);
std::expected<void, std::string> xai_batch_cancel(const XaiBatchTarget& target, std::string_view batch_id);

}  // namespace kestrune::commands::batch
