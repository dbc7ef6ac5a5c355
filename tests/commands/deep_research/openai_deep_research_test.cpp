// OpenAI deep research tasks against a loopback fake of OpenAI's background Responses: the start,
// the polls, the report and its citations, the provider's failures and the cancel.
#include "deep_research_fixture.h"

#include <future>

#include "commands/deep_research/deep_research_commands.h"
#include "commands/deep_research/deep_research_tasks.h"
#include "model_catalogue/catalogue.h"
#include "support/retired_model_checks.h"

namespace kestrune::testing {
namespace {

using fakes::Reply;
using nlohmann::json;

constexpr const char* kCreate = "/v1/responses";
constexpr const char* kPoll = "/v1/responses/resp_1";

json request_of(std::string depth = "") {
  json request{{"query", "Solar panels"}};
  if (!depth.empty()) request["depth"] = depth;
  return request;
}

Reply polled(const std::string& status, json output = json::array()) {
  return Reply::json(200, json{{"id", "resp_1"}, {"status", status}, {"output", std::move(output)}}.dump());
}

json completed_output() {
  return json::array(
      {{{"type", "web_search_call"}, {"id", "ws1"}},
       {{"type", "reasoning"}},
       {{"type", "web_search_call"}, {"id", "ws2"}},
       {{"type", "message"},
        {"content",
         {{{"type", "output_text"},
           {"text", "Panels "},
           {"annotations",
            {{{"type", "url_citation"}, {"url", "https://a.test"}, {"title", "A"}},
             {{"type", "url_citation"}, {"url", "https://a.test"}, {"title", "A again"}},
             {{"type", "url_citation"}, {"url", ""}, {"title", "empty"}},
             {{"type", "file_citation"}, {"url", "https://f.test"}}}}},
          {{"type", "output_text"},
           {"text", "work."},
           {"annotations", {{{"type", "url_citation"}, {"url", "https://b.test"}, {"title", "B"}}}}}}}}});
}

// OpenAI's deep research pick today.
std::string picked() {
  return std::string(model_catalogue::pick(model_catalogue::Provider::openai, model_catalogue::Role::deep_research));
}

class OpenAiDeepResearch : public DeepResearchFixture {
 protected:
  void SetUp() override {
    DeepResearchFixture::SetUp();
    // OpenAI refuses a model it shut down, as it answers it.
    fake_.check_requests(refusing_retired_models());
    app_.state->openai_api_key->set("sk-openai");
    fake_.on("POST", kCreate, Reply::json(200, R"({"id":"resp_1","status":"queued"})"));
  }
  // Aims the next create at a fresh response id.
  std::string next_id(int n) {
    const std::string id = "resp_n" + std::to_string(n);
    fake_.on("POST", kCreate, Reply::json(200, json{{"id", id}, {"status", "queued"}}.dump()));
    return id;
  }
};

TEST_F(OpenAiDeepResearch, QueuedThenInProgressThenCompletedWithSearchesAndCitations) {
  json usage{{"input_tokens", 1000}, {"output_tokens", 500}, {"output_tokens_details", {{"reasoning_tokens", 200}}}};
  auto done = polled("completed", completed_output());
  done.body = json{{"id", "resp_1"}, {"status", "completed"}, {"output", completed_output()}, {"usage", usage}}.dump();
  fake_.on("GET", kPoll, {polled("queued"), polled("in_progress", json::array({{{"type", "web_search_call"}}})), done});
  const auto id = start_and_finish(request_of());
  EXPECT_EQ(id, "resp_1");

  auto created = json::parse(fake_.requests_to("POST", kCreate).at(0).body);
  EXPECT_EQ(created, (json{{"model", picked()},
                           {"input", "Solar panels"},
                           {"background", true},
                           {"tools", {{{"type", "web_search"}}}}}));
  EXPECT_EQ(fake_.requests_to("POST", kCreate)[0].header("Authorization"), "Bearer sk-openai");
  EXPECT_EQ(fake_.requests_to("GET", kPoll).size(), 3U);
  EXPECT_EQ(clock_.taken(), std::vector<std::chrono::milliseconds>(3, std::chrono::seconds(30)));

  auto row = task(id);
  EXPECT_EQ(row.status, "completed");
  EXPECT_EQ(row.report_text, "Panels work.");
  ASSERT_EQ(row.citations.size(), 2U);
  EXPECT_EQ(row.citations[0].url, "https://a.test");
  EXPECT_EQ(row.citations[0].title, "A");
  EXPECT_EQ(row.citations[1].url, "https://b.test");
  EXPECT_EQ(row.search_count, 2);
  EXPECT_EQ(row.completed_at, 1'800'000'090);
  EXPECT_FALSE(registered(id));
  EXPECT_EQ(log_entries(), (std::vector<std::string>{"Task submitted, polling every 30s...", "queued — 0 searches",
                                                     "in_progress — 1 searches", "Complete! 2 searches, 2 sources"}));
  auto final_update = events("deep-research:update").back();
  EXPECT_EQ(final_update["completedAt"], 1'800'000'090);
  EXPECT_EQ(final_update["citations"].size(), 2U);
  EXPECT_TRUE(final_update["thinkingSummary"].is_null());
  std::vector<std::string> categories;
  for (const auto& entry : events("activity-log-event")) categories.push_back(entry["category"]);
  EXPECT_EQ(categories, (std::vector<std::string>{"task_start", "task_complete"}));
  EXPECT_EQ(events("activity-log-event")[0]["sourceLabel"], "Deep Research (" + picked() + ")");
  EXPECT_EQ(row.model, picked());
}

// A model stored or typed by an older release that OpenAI shut down goes out, and is stored and
// shown, as the replacement OpenAI names; a task stored with it before shows that replacement too.
TEST_F(OpenAiDeepResearch, ARetiredModelGoesOutAndIsShownAsItsReplacement) {
  namespace mc = model_catalogue;
  const std::string retired = "o4-mini-deep-research";
  const std::string replacement = mc::current_id(mc::Provider::openai, retired);
  ASSERT_NE(replacement, retired);
  fake_.on("GET", kPoll, polled("cancelled"));
  auto request = request_of();
  request["model"] = retired;
  const auto id = start_and_finish(request);
  EXPECT_EQ(json::parse(fake_.requests_to("POST", kCreate).back().body)["model"], replacement);
  EXPECT_TRUE(fake_.refusals().empty());
  EXPECT_EQ(task(id).model, replacement);
  ASSERT_TRUE(commands::deep_research::insert_deep_research_task(*store_, "old-1", "q", "standard", retired, "openai", 5));
  EXPECT_EQ(ok("deep_research_status", {{"taskId", "old-1"}})["model"], replacement);
  EXPECT_EQ(ok("deep_research_get_report", {{"taskId", "old-1"}})["model"], replacement);
  for (const auto& listed : ok("deep_research_list")) EXPECT_EQ(listed["model"], replacement) << listed.dump();
}

TEST_F(OpenAiDeepResearch, DepthChoosesTheReasoningEffort) {
  int n = 0;
  for (const auto& [depth, effort] : std::vector<std::pair<std::string, json>>{
           {"thorough", "high"}, {"quick", "low"}, {"Quick", nullptr}, {"standard", nullptr}}) {
    const std::string id = next_id(n++);
    fake_.on("GET", "/v1/responses/" + id, polled("cancelled"));
    start_and_finish(request_of(depth));
    auto body = json::parse(fake_.requests_to("POST", kCreate).back().body);
    if (effort.is_null())
      EXPECT_FALSE(body.contains("reasoning")) << depth;
    else
      EXPECT_EQ(body["reasoning"], json({{"effort", effort}})) << depth;
    EXPECT_EQ(task(id).status, "cancelled");
    EXPECT_EQ(events("deep-research:update").back(),
              (json{{"id", id}, {"status", "cancelled"}, {"searchCount", 0}, {"reportText", nullptr},
                    {"citations", nullptr}, {"error", nullptr}, {"completedAt", nullptr},
                    {"thinkingSummary", nullptr}, {"logEntry", nullptr}}));
  }
}

TEST_F(OpenAiDeepResearch, FailedAndRefusedPollsEndTheTaskWithTheProvidersMessage) {
  struct Case {
    Reply reply;
    std::string error;
  };
  const std::vector<Case> cases{
      {Reply::json(200, R"({"id":"resp_1","status":"failed","error":{"message":"quota gone"}})"), "quota gone"},
      {Reply::json(200, R"({"id":"resp_1","status":"failed"})"), "Unknown error"},
      {Reply::json(200, R"({"id":"resp_1","status":"failed","error":{"message":"Key sk-openai was revoked"}})"),
       "Key *** was revoked"},
      {Reply::json(401, R"({"error":{"message":"Incorrect API key provided: sk-openai"}})"), "Incorrect API key provided: ***"},
      {Reply::json(404, R"({"error":{"message":"No response found"}})"), "No response found"},
      {Reply::text(403, "<html>Forbidden</html>", "text/html"), "403 Forbidden"},
      {Reply::text(404, "", "text/plain"), "404 Not Found"},
      {Reply::text(200, "<html>maintenance</html>", "text/html"), ""},
  };
  int n = 0;
  std::string last;
  for (const auto& c : cases) {
    last = next_id(n++);
    fake_.on("GET", "/v1/responses/" + last, c.reply);
    const auto id = start_and_finish(request_of());
    auto row = task(id);
    EXPECT_EQ(row.status, "failed") << c.error;
    if (!c.error.empty()) {
      EXPECT_EQ(row.error, c.error);
      EXPECT_EQ(log_entries().back(), "Failed: " + c.error);
    }
  }
  // An HTML body of a poll that was not refused is polled on until the polls run out.
  EXPECT_EQ(task(last).error, "Polling timed out after 1 hour");
}

TEST_F(OpenAiDeepResearch, RateLimitsAndServerErrorsPollOnThenTheTimeOutFailsTheRowWithoutAnUpdate) {
  fake_.on("GET", kPoll, {Reply::json(429, R"({"error":{"message":"slow down"}})"),
                          Reply::json(503, R"({"error":{"message":"busy"}})"), polled("in_progress")});
  const auto id = start_and_finish(request_of());
  EXPECT_EQ(fake_.requests_to("GET", kPoll).size(), 5U);
  auto row = task(id);
  EXPECT_EQ(row.status, "failed");
  EXPECT_EQ(row.error, "Polling timed out after 1 hour");
  // The last update is the last poll's; the time-out sends none.
  const auto updates = events("deep-research:update");
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates.back()["status"], "in_progress");
  for (const auto& update : updates) EXPECT_NE(update["status"], "failed") << update.dump();
  EXPECT_FALSE(registered(id));
}

TEST_F(OpenAiDeepResearch, CancelStopsTheRunAndCancelsAtOpenAi) {
  // The poll's answer is held until the cancel is in, so it comes after it at any pace.
  std::promise<void> cancelled;
  const std::shared_future<void> released = cancelled.get_future().share();
  auto held = Reply::stream({polled("in_progress").body}, "application/json");
  (*held.pieces)[0].gate = [released] { released.wait_for(std::chrono::seconds(60)); };
  fake_.on("GET", kPoll, held);
  fake_.on("POST", "/v1/responses/resp_1/cancel", Reply::json(200, R"({"status":"cancelled"})"));
  const auto id = ok("deep_research_start", {{"request", request_of()}}).get<std::string>();
  ASSERT_TRUE(fake_.wait_for_requests(2, std::chrono::seconds(10)));  // the create and a poll in flight
  EXPECT_TRUE(ok("deep_research_cancel", {{"taskId", id}}).is_null());
  cancelled.set_value();
  runtime::wait_idle();
  EXPECT_EQ(task(id).status, "cancelled");  // the answer to the poll in flight changed nothing
  EXPECT_FALSE(registered(id));
  auto cancels = fake_.requests_to("POST", "/v1/responses/resp_1/cancel");
  ASSERT_EQ(cancels.size(), 1U);
  EXPECT_EQ(cancels[0].header("Authorization"), "Bearer sk-openai");
  EXPECT_EQ(fake_.requests_to("GET", kPoll).size(), 1U);
  EXPECT_EQ(events("deep-research:update").size(), 1U);  // only the start's
}

TEST_F(OpenAiDeepResearch, CancelLeavesAFinishedTaskAsItIs) {
  fake_.on("GET", kPoll, polled("completed", completed_output()));
  fake_.on("POST", "/v1/responses/resp_1/cancel", Reply::json(200, "{}"));
  const auto id = start_and_finish(request_of());
  EXPECT_TRUE(ok("deep_research_cancel", {{"taskId", id}}).is_null());
  auto row = task(id);
  EXPECT_EQ(row.status, "completed");
  EXPECT_EQ(row.report_text, "Panels work.");
  EXPECT_EQ(ok("deep_research_get_report", {{"taskId", id}})["report_text"], "Panels work.");

  // No key: no request, and an unknown id is no error.
  app_.state->openai_api_key->set(std::nullopt);
  EXPECT_TRUE(ok("deep_research_cancel", {{"taskId", "nope"}}).is_null());
  EXPECT_EQ(fake_.requests_to("POST", "/v1/responses/resp_1/cancel").size(), 1U);
}

TEST_F(OpenAiDeepResearch, StartRefusalsLeaveNothingBehind) {
  struct Case {
    Reply reply;
    std::string error;
  };
  const std::vector<Case> cases{
      {Reply::json(400, R"({"error":{"message":"bad model"}})"), "Deep research failed (400 Bad Request): bad model"},
      {Reply::json(500, R"({"detail":"x"})"), "Deep research failed (500 Internal Server Error): Internal Server Error"},
      {Reply::json(200, R"({"status":"queued"})"), "No response ID in response"},
      {Reply::text(502, "<html>bad gateway</html>", "text/html"), "Failed to parse response: "},
      {Reply::text(200, "", "application/json"), "Failed to parse response: "},
      // Status and headers, then half the body and a closed connection: the read is the parse.
      {Reply::json(200, R"({"id":"resp_cut","status":"queued"})").cut(), "Failed to parse response: "},
  };
  for (const auto& c : cases) {
    fake_.on("POST", kCreate, c.reply);
    EXPECT_TRUE(refused("deep_research_start", {{"request", request_of()}}).starts_with(c.error)) << c.error;
  }
  EXPECT_TRUE(ok("deep_research_list").empty());
  app_.state->openai_api_key->set(std::nullopt);
  EXPECT_EQ(refused("deep_research_start", {{"request", request_of()}}),
            "OpenAI API key not set — use managed mode or set your OpenAI API key");
  EXPECT_TRUE(events("deep-research:update").empty());
}

TEST_F(OpenAiDeepResearch, AJobAcceptedButNotStoredIsCancelledAtOpenAi) {
  fake_.on("POST", "/v1/responses/resp_1/cancel", Reply::json(200, "{}"));
  {
    auto locked = store_->lock();
    ASSERT_TRUE(locked->conn().execute_batch("DROP TABLE deep_research_tasks;"));
  }
  EXPECT_TRUE(refused("deep_research_start", {{"request", request_of()}}).starts_with("Failed to store task: "));
  EXPECT_EQ(fake_.requests_to("POST", "/v1/responses/resp_1/cancel").size(), 1U);
  EXPECT_FALSE(registered("resp_1"));
  EXPECT_TRUE(events("deep-research:update").empty());
}

// The app closed while tasks ran: at the next start an OpenAI task, which OpenAI goes on with under
// its stored id, is polled again to its end; a Gemini task with no key set waits for one as it is
// stored; a task of the maker's service, whose run streamed to the app that closed, is marked
// failed with why. A task that had ended is left as it was.
TEST_F(OpenAiDeepResearch, TasksLeftRunningAtTheLastCloseAreFollowedAgainOrSayWhyNot) {
  for (const auto& [id, provider, status] : {std::tuple{"resp_1", "openai", "in_progress"},
                                             std::tuple{"interaction_1", "gemini", "queued"},
                                             std::tuple{"managed_1", "trellion", "in_progress"},
                                             std::tuple{"resp_done", "openai", "completed"}}) {
    ASSERT_TRUE(commands::deep_research::insert_deep_research_task(*store_, id, "Solar panels", "", picked(),
                                                                   provider, 1'700'000'000));
    ASSERT_TRUE(commands::deep_research::set_task_status(*store_, id, status));
  }
  fake_.on("GET", kPoll, {polled("in_progress"), polled("completed", completed_output())});
  commands::deep_research::follow_tasks_left_running(*app_.state, app_.shell->app());
  runtime::wait_idle();

  EXPECT_EQ(fake_.requests_to("GET", kPoll).size(), 2U);
  EXPECT_EQ(fake_.requests_to("GET", kPoll)[0].header("Authorization"), "Bearer sk-openai");
  const auto followed = task("resp_1");
  EXPECT_EQ(followed.status, "completed");
  EXPECT_EQ(followed.report_text, "Panels work.");
  EXPECT_FALSE(registered("resp_1"));
  const auto gemini = task("interaction_1");
  EXPECT_EQ(gemini.status, "queued");
  EXPECT_EQ(gemini.error, std::nullopt);
  EXPECT_FALSE(registered("interaction_1"));
  EXPECT_TRUE(fake_.requests_to("GET", "/v1beta/interactions/interaction_1").empty());
  const auto managed = task("managed_1");
  EXPECT_EQ(managed.status, "failed");
  EXPECT_EQ(managed.error, "The app closed while this task ran on the managed service, whose run cannot be "
                           "followed again. Start the task again.");
  EXPECT_EQ(task("resp_done").status, "completed");
  EXPECT_TRUE(fake_.requests_to("GET", "/v1/responses/resp_done").empty());
}

}  // namespace
}  // namespace kestrune::testing
