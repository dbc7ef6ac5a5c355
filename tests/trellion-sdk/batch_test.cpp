// Batch jobs: the submission as sent, the job records as decoded, job ids in paths.

#include <gtest/gtest.h>

#include "service_fixture.h"
#include "trellion/sdk/batch.h"

namespace trellion::sdk {
namespace {

using kestrune::fakes::Reply;
using testing::ServiceFixture;

TEST(BatchOperations, SubmitWritesJobKeysInAlphabeticalOrder) {
  ServiceFixture f;
  f.server.on("POST", "/tai/v1/batch", Reply::json(200, R"({"job_ids":["j1","j2"]})").header("X-TAI-Cost-Ticks", "5"));
  std::vector<BatchJobInput> jobs = {{{}, "m", "p1", {}, "req-1"}, {{}, "m", "p2", "sys", "t"}};
  auto submitted = submit_batch(f.client, jobs);
  ASSERT_TRUE(submitted) << submitted.error().text();
  EXPECT_EQ(submitted->job_ids, (std::vector<std::string>{"j1", "j2"}));
  EXPECT_EQ(submitted->status, "");
  EXPECT_EQ(f.server.requests().at(0).body,
            R"({"jobs":[{"model":"m","prompt":"p1","title":"req-1"},{"model":"m","prompt":"p2","system_prompt":"sys","title":"t"}]})");

  f.server.on("POST", "/tai/v1/batch", Reply::json(200, R"({"status":"queued"})"));
  EXPECT_EQ(submit_batch(f.client, {}).error().kind, Error::Kind::Json);  // no job_ids
  EXPECT_EQ(f.server.requests().at(1).body, R"({"jobs":[]})");
}

TEST(BatchOperations, ListAndReadJobs) {
  ServiceFixture f;
  f.server.on("GET", "/tai/v1/batch/jobs",
              {Reply::json(200, "{}"),
               Reply::json(200, R"({"jobs":[{"job_id":"a","status":"completed","result":{"text":"x"}},)"
                                R"({"job_id":"b","status":"failed","result":null,"error":"boom","cost_ticks":4}]})")});
  EXPECT_TRUE(list_batch_jobs(f.client)->jobs.empty());
  auto listed = list_batch_jobs(f.client);
  ASSERT_TRUE(listed) << listed.error().text();
  ASSERT_EQ(listed->jobs.size(), 2u);
  EXPECT_EQ(listed->jobs[0].result, (nlohmann::json{{"text", "x"}}));
  EXPECT_FALSE(listed->jobs[1].result);
  EXPECT_EQ(listed->jobs[1].cost_ticks, 4);

  f.server.on("GET", "/tai/v1/batch/jobs/a%2Fb%3Fc", Reply::json(200, R"({"job_id":"a/b?c","status":"running"})"));
  auto one = get_batch_status(f.client, "a/b?c");
  ASSERT_TRUE(one) << one.error().text();
  EXPECT_EQ(one->status, "running");
}

TEST(BatchReplies, DecodeByTheirRules) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"job_id":"a","status":"s","result":"text"})", true},
      {R"({"job_id":"a","status":"s","result":[1]})", true},
      {R"({"job_id":"a"})", false},
      {R"({"job_id":"a","status":null})", false},
      {R"({"job_id":"a","status":"s","cost_ticks":null})", false},
      {R"({"job_id":"a","status":"s","created_at":null,"title":null})", true},
  };
  for (const auto& [body, decodes] : cases) EXPECT_EQ(records::from_text<BatchJobInfo>(body).has_value(), decodes) << body;
  EXPECT_FALSE(records::from_text<BatchJobsResponse>(R"({"jobs":[{"job_id":"a","status":"s"},{"job_id":"b"}]})"));
}

}  // namespace
}  // namespace trellion::sdk
