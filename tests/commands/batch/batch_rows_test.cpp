// Batch prompts into service jobs, service jobs into batch list rows.

#include <gtest/gtest.h>

#include "commands/batch/batch_rows.h"

namespace kestrune::commands::batch {
namespace {

namespace sdk = trellion::sdk;

std::vector<BatchPrompt> prompts(const std::string& json) { return records::from_text<std::vector<BatchPrompt>>(json).value(); }

TEST(BatchPrompts, BecomeJobsWithTitlesAndSystemPrompts) {
  auto plain = map_batch_prompts(prompts(R"([{"prompt":"a"},{"prompt":"b"},{"prompt":"c"}])"), "m", std::nullopt);
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain[0].title, "req-1");
  EXPECT_EQ(plain[2].title, "req-3");
  EXPECT_EQ(records::to_text(plain[0]), R"({"model":"m","prompt":"a","title":"req-1"})");

  auto mixed = map_batch_prompts(
      prompts(R"([{"prompt":"a"},{"prompt":"b","customId":"mine","systemPrompt":"own"},{"prompt":"c","customId":""}])"),
      "m", std::string("batch"));
  EXPECT_EQ(mixed[0].title, "req-1");
  EXPECT_EQ(mixed[1].title, "mine");
  EXPECT_EQ(mixed[2].title, "");
  EXPECT_EQ(mixed[0].system_prompt, "batch");
  EXPECT_EQ(mixed[1].system_prompt, "own");
  for (const auto& job : mixed) EXPECT_FALSE(job.max_tokens);
  EXPECT_TRUE(map_batch_prompts({}, "m", std::nullopt).empty());
}

TEST(BatchRows, CountOneJobByItsStatusWord) {
  struct Case {
    std::string status;
    std::uint64_t pending, success, error;
  };
  for (const Case& c : {Case{"completed", 0, 1, 0}, Case{"failed", 0, 0, 1}, Case{"Completed", 1, 0, 0},
                        Case{"running", 1, 0, 0}}) {
    sdk::BatchJobInfo job;
    job.job_id = "j1";
    job.status = c.status;
    BatchListRow row = batch_job_row(job);
    EXPECT_EQ(row.num_pending, c.pending) << c.status;
    EXPECT_EQ(row.num_success, c.success) << c.status;
    EXPECT_EQ(row.num_error, c.error) << c.status;
  }
  auto rows = map_batch_job_rows(records::from_text<sdk::BatchJobsResponse>(
                                     R"({"jobs":[{"job_id":"j1","status":"failed","cost_ticks":5},)"
                                     R"({"job_id":"j2","status":"done","title":"T","created_at":"2026-01-01"}]})")
                                     .value());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(records::to_text(rows[0]),
            R"({"id":"tai:j1","name":"j1","numRequests":1,"numPending":0,"numSuccess":0,"numError":1,)"
            R"("numCancelled":0,"createdAt":null,"expiresAt":null,"provider":"trellion"})");
  EXPECT_EQ(rows[1].name, "T");
  EXPECT_EQ(rows[1].created_at, "2026-01-01");
  EXPECT_TRUE(map_batch_job_rows({}).empty());
}

}  // namespace
}  // namespace kestrune::commands::batch
