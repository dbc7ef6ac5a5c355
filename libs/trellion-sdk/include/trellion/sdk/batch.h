#pragma once
// Background text-generation jobs: submit a list of jobs, list the account's jobs, read one.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "trellion/sdk/call.h"

namespace trellion::sdk {

// One job of a submission. Its keys go out in alphabetical order, as the service has always
// received them, so the fields are declared in that order.
struct BatchJobInput {
  std::optional<std::int64_t> max_tokens{};
  std::string model{};
  std::string prompt{};
  std::optional<std::string> system_prompt{};
  std::optional<std::string> title{};
};
inline auto describe(records::For<BatchJobInput> r) {
  return r.record("BatchJobInput", r.omitted("max_tokens", &BatchJobInput::max_tokens),
                  r.required("model", &BatchJobInput::model), r.required("prompt", &BatchJobInput::prompt),
                  r.omitted("system_prompt", &BatchJobInput::system_prompt),
                  r.omitted("title", &BatchJobInput::title));
}

struct BatchSubmission {
  std::vector<BatchJobInput> jobs{};
};
inline auto describe(records::For<BatchSubmission> r) {
  return r.record("BatchSubmission", r.required("jobs", &BatchSubmission::jobs));
}

struct BatchSubmitResponse {
  std::vector<std::string> job_ids{};
  std::string status{};
};
inline auto describe(records::For<BatchSubmitResponse> r) {
  return r.record("BatchSubmitResponse", r.required("job_ids", &BatchSubmitResponse::job_ids),
                  r.defaulted("status", &BatchSubmitResponse::status));
}

struct BatchJobInfo {
  std::string job_id{};
  std::string status{};  // "completed" and "failed" end a job; any other word is pending
  std::optional<std::string> model{};
  std::optional<std::string> title{};
  std::optional<std::string> created_at{};
  std::optional<std::string> completed_at{};
  std::optional<nlohmann::json> result{};
  std::optional<std::string> error{};
  std::int64_t cost_ticks = 0;
};
inline auto describe(records::For<BatchJobInfo> r) {
  return r.record("BatchJobInfo", r.required("job_id", &BatchJobInfo::job_id),
                  r.required("status", &BatchJobInfo::status), r.optional("model", &BatchJobInfo::model),
                  r.optional("title", &BatchJobInfo::title), r.optional("created_at", &BatchJobInfo::created_at),
                  r.optional("completed_at", &BatchJobInfo::completed_at), r.optional("result", &BatchJobInfo::result),
                  r.optional("error", &BatchJobInfo::error), r.defaulted("cost_ticks", &BatchJobInfo::cost_ticks));
}

struct BatchJobsResponse {
  std::vector<BatchJobInfo> jobs{};
};
inline auto describe(records::For<BatchJobsResponse> r) {
  return r.record("BatchJobsResponse", r.defaulted("jobs", &BatchJobsResponse::jobs));
}

// POST /tai/v1/batch with {"jobs": [...]}, retrying.
std::expected<BatchSubmitResponse, Error> submit_batch(const TrellionClient& client,
                                                       const std::vector<BatchJobInput>& jobs);
// GET /tai/v1/batch/jobs, retrying.
std::expected<BatchJobsResponse, Error> list_batch_jobs(const TrellionClient& client);
// GET /tai/v1/batch/jobs/{job id}, retrying; the id is one percent-encoded path segment.
std::expected<BatchJobInfo, Error> get_batch_status(const TrellionClient& client, std::string_view job_id);

}  // namespace trellion::sdk
