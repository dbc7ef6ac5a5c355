#include "commands/batch/batch_rows.h"

namespace kestrune::commands::batch {

std::string serialize_batch_result(const BatchResult& row) { return records::to_text(row); }

std::vector<trellion::sdk::BatchJobInput> map_batch_prompts(const std::vector<BatchPrompt>& prompts,
                                                            const std::string& model,
                                                            const std::optional<std::string>& system_prompt) {
  std::vector<trellion::sdk::BatchJobInput> jobs;
  jobs.reserve(prompts.size());
  std::size_t number = 0;
  for (const auto& prompt : prompts) {
    ++number;
    trellion::sdk::BatchJobInput job;
    job.model = model;
    job.prompt = prompt.prompt;
    job.title = prompt.custom_id ? *prompt.custom_id : "req-" + std::to_string(number);
    job.system_prompt = prompt.system_prompt ? prompt.system_prompt : system_prompt;
    jobs.push_back(std::move(job));
  }
  return jobs;
}

BatchListRow batch_job_row(trellion::sdk::BatchJobInfo job) {
  BatchListRow row;
  row.id = "tai:" + job.job_id;
  row.name = job.title ? std::move(*job.title) : job.job_id;
  row.num_requests = 1;
  row.num_success = job.status == "completed" ? 1 : 0;
  row.num_error = job.status == "failed" ? 1 : 0;
  row.num_pending = row.num_success + row.num_error == 0 ? 1 : 0;
  row.num_cancelled = 0;
  row.created_at = std::move(job.created_at);
  row.provider = "trellion";
  return row;
}

std::vector<BatchListRow> map_batch_job_rows(trellion::sdk::BatchJobsResponse response) {
  std::vector<BatchListRow> rows;
  rows.reserve(response.jobs.size());
  for (auto& job : response.jobs) rows.push_back(batch_job_row(std::move(job)));
  return rows;
}

}  // namespace kestrune::commands::batch
