#pragma once
// xAI's batch interface: create a batch, add chat requests to it, read its counters and its
// results page by page, list and cancel batches. Every call is one HTTP exchange (results: one
// per page) with the bearer key; failures come back as the texts the agent tools show.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::commands::batch {

// `base` is the xAI address the caller holds; a trailing "/v1" is taken off before "/v1/batches".
struct XaiBatchTarget {
  std::string api_key;
  std::string base_url;
};

struct XaiBatchRequest {
  std::string id;
  nlohmann::json body;  // {"chat_get_completion": {...}}
};

struct XaiBatchSummary {
  std::string id;
  std::string name;
  std::optional<std::string> created_at;
  std::optional<std::string> expires_at;
  std::string provider = "xai";
  std::uint64_t num_requests = 0;
  std::uint64_t num_pending = 0;
  std::uint64_t num_success = 0;
  std::uint64_t num_error = 0;
  std::uint64_t num_cancelled = 0;
};

struct BatchResultRow {
  std::string batch_request_id;
  std::optional<nlohmann::json> response;
  std::optional<std::string> error;
  std::string status;  // "succeeded" or "failed"
};

struct XaiBatchResults {
  std::vector<BatchResultRow> succeeded;
  std::vector<BatchResultRow> failed;
};

// {"batchRequestId", "response", "error", "status"} in that order; absent values null.
std::string serialize_batch_result(const BatchResultRow& row);

std::expected<std::string, std::string> xai_batch_create(const XaiBatchTarget& target, std::string_view name);
std::expected<void, std::string> xai_batch_add_requests(const XaiBatchTarget& target, std::string_view batch_id,
                                                        const std::vector<XaiBatchRequest>& requests);
std::expected<XaiBatchSummary, std::string> xai_batch_status(const XaiBatchTarget& target, std::string_view batch_id);
std::expected<XaiBatchResults, std::string> xai_batch_results(const XaiBatchTarget& target, std::string_view batch_id);
std::expected<std::vector<XaiBatchSummary>, std::string> xai_batch_list(const XaiBatchTarget& target);
std::expected<void, std::string> xai_batch_cancel(const XaiBatchTarget& target, std::string_view batch_id);

}  // namespace kestrune::commands::batch
