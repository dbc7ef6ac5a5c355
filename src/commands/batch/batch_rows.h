#pragma once
// The batch commands' records (prompts, ready-made xAI requests, list rows, result rows and
// pages) and the conversions to and from the maker's service batch jobs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/records.h"
#include "trellion/sdk/batch.h"

namespace kestrune::commands::batch {

// One prompt of `batch_submit`.
struct BatchPrompt {
  std::string prompt;
  std::optional<std::string> system_prompt;
  std::optional<std::string> custom_id;
  std::optional<std::string> size;
  std::optional<std::string> quality;
  std::optional<std::string> style;
  std::optional<std::string> background;
  std::optional<std::uint8_t> n;
};
inline auto describe(records::For<BatchPrompt> r) {
  return r.record("BatchPrompt", r.required("prompt", &BatchPrompt::prompt),
                  r.defaulted("systemPrompt", &BatchPrompt::system_prompt),
                  r.defaulted("customId", &BatchPrompt::custom_id), r.defaulted("size", &BatchPrompt::size),
                  r.defaulted("quality", &BatchPrompt::quality), r.defaulted("style", &BatchPrompt::style),
                  r.defaulted("background", &BatchPrompt::background), r.defaulted("n", &BatchPrompt::n));
}

// One batch as the batch commands return it.
struct BatchListRow {
  std::string id;
  std::string name;
  std::uint64_t num_requests = 0;
  std::uint64_t num_pending = 0;
  std::uint64_t num_success = 0;
  std::uint64_t num_error = 0;
  std::uint64_t num_cancelled = 0;
  std::optional<std::string> created_at;
  std::optional<std::string> expires_at;
  std::optional<std::string> provider;
};
inline auto describe(records::For<BatchListRow> r) {
  using R = BatchListRow;
  return r.record("BatchListRow", r.required("id", &R::id), r.required("name", &R::name),
                  r.required("numRequests", &R::num_requests), r.required("numPending", &R::num_pending),
                  r.required("numSuccess", &R::num_success), r.required("numError", &R::num_error),
                  r.required("numCancelled", &R::num_cancelled), r.optional("createdAt", &R::created_at),
                  r.optional("expiresAt", &R::expires_at), r.optional("provider", &R::provider));
}

// One job per prompt, in order: the batch's model, the prompt's custom id as title (else
// "req-" and its position from 1), its own system prompt or else the batch's; no token limit.
std::vector<trellion::sdk::BatchJobInput> map_batch_prompts(const std::vector<BatchPrompt>& prompts,
                                                            const std::string& model,
                                                            const std::optional<std::string>& system_prompt);

// One ready-made request of an xAI batch; `batch_request` is passed on unchanged (null too).
struct BatchRequest {
  std::string batch_request_id;
  nlohmann::json batch_request;
};
inline auto describe(records::For<BatchRequest> r) {
  return r.record("BatchRequest", r.required("batchRequestId", &BatchRequest::batch_request_id),
                  r.required("batchRequest", &BatchRequest::batch_request));
}

// One result row; `status` is the word of the reader that built it.
struct BatchResult {
  std::string batch_request_id;
  std::optional<nlohmann::json> response;
  std::optional<std::string> error;
  std::string status;
  bool operator==(const BatchResult&) const = default;
};
inline auto describe(records::For<BatchResult> r) {
  return r.record("BatchResult", r.required("batchRequestId", &BatchResult::batch_request_id),
                  r.optional("response", &BatchResult::response), r.optional("error", &BatchResult::error),
                  r.required("status", &BatchResult::status));
}

struct BatchResultsPage {
  std::vector<BatchResult> succeeded;
  std::vector<BatchResult> failed;
  std::optional<std::string> pagination_token;
};
inline auto describe(records::For<BatchResultsPage> r) {
  return r.record("BatchResultsPage", r.required("succeeded", &BatchResultsPage::succeeded),
                  r.required("failed", &BatchResultsPage::failed),
                  r.optional("paginationToken", &BatchResultsPage::pagination_token));
}

// The row's compact JSON: {"batchRequestId", "response", "error", "status"}, absent values null.
std::string serialize_batch_result(const BatchResult& row);

// A single-job row with id "tai:" and the job id; only "completed" and "failed" end a job.
BatchListRow batch_job_row(trellion::sdk::BatchJobInfo job);
std::vector<BatchListRow> map_batch_job_rows(trellion::sdk::BatchJobsResponse response);

}  // namespace kestrune::commands::batch
