// Managed deep research tasks against a loopback fake of the maker's agent stream, the task
// queries, and the pieces the runs share.
#include "deep_research_fixture.h"

#include "commands/deep_research/deep_research_records.h"
#include "commands/deep_research/deep_research_tasks.h"
#include "commands/deep_research/provider_runs.h"
#include "model_catalogue/catalogue.h"
#include "records/records.h"
#include "trellion/sdk/net_transport.h"

namespace kestrune::testing {
namespace {

using fakes::Reply;
using nlohmann::json;
namespace dr = commands::deep_research;

constexpr const char* kAgent = "/tai/v1/agent";

std::string line(const json& event) { return "data: " + event.dump() + "\n\n"; }

class ManagedDeepResearch : public DeepResearchFixture {
 protected:
  void SetUp() override {
    DeepResearchFixture::SetUp();
    auto client = ::trellion::sdk::make_trellion_client({"tai-key", fake_.base_url(), std::chrono::seconds(60)});
    ASSERT_TRUE(client);
    app_.state->trellion_client->set(std::make_shared<const ::trellion::sdk::TrellionClient>(*client));
    app_.state->use_trellion->set(true);
  }
  json body() { return json::parse(fake_.requests_to("POST", kAgent).back().body); }
};

TEST_F(ManagedDeepResearch, StepsToolCallsAndMessagesMakeTheReportWithItsCitations) {
  const std::string long_step(121, 's');
  fake_.on("POST", kAgent,
           Reply::stream(fakes::split_every(
               line({{"type", "step"}, {"content", "Planning"}}) + line({{"type", "tool_call"}, {"name", "web_search"}}) +
                   line({{"type", "tool_call"}, {"name", "read_page"}}) +
                   line({{"type", "thought"}, {"text", long_step}}) +
                   line({{"type", "message"}, {"content", "See [Alpha](https://a.test) and [Again](https://a.test). "}}) +
                   line({{"type", "message"}, {"content", 7}}) +
                   line({{"type", "message"}, {"content", "https://early.test\n## SOURCES\n- https://b.test.\n"}}) +
                   line({{"type", "done"}}) + line({{"type", "message"}, {"content", "late"}}),
               7)));
  const auto id = start_and_finish({{"query", "Bees"}, {"provider", "gemini"}, {"depth", "quick"}});
  EXPECT_EQ(id.size(), 36U);
  EXPECT_EQ(body(), (json{{"task", dr::managed_plan("Bees", "quick").task},
                          {"conductor_model", model_catalogue::pick(model_catalogue::Provider::openai,
                                                                    model_catalogue::Role::deep_research)},
                          {"max_steps", 10},
                          {"system_prompt", dr::kManagedSystemPrompt}}));
  EXPECT_EQ(fake_.requests_to("POST", kAgent)[0].header("Authorization"), "Bearer tai-key");
  EXPECT_EQ(fake_.requests_to("POST", kAgent)[0].header("Accept"), "text/event-stream");

  auto row = task(id);
  EXPECT_EQ(row.provider, "trellion");
  EXPECT_EQ(row.status, "completed");
  EXPECT_EQ(row.report_text, "See [Alpha](https://a.test) and [Again](https://a.test). https://early.test\n## SOURCES\n- https://b.test.\n");
  ASSERT_EQ(row.citations.size(), 2U);
  EXPECT_EQ(row.citations[0].url, "https://a.test");
  EXPECT_EQ(row.citations[0].title, "Alpha");
  EXPECT_EQ(row.citations[1].url, "https://b.test.");
  EXPECT_EQ(row.search_count, 1);
  EXPECT_EQ(log_entries(),
            (std::vector<std::string>{"Starting managed deep research via trellion SDK...",
                                      "Agent started, streaming events...", "Step 1 — Planning",
                                      "Tool: web_search (1 searches)", "Tool: read_page (1 searches)",
                                      "Step 2 — " + std::string(117, 's') + "...", "Complete! 1 searches, 2 sources"}));
  EXPECT_FALSE(registered(id));
}

TEST_F(ManagedDeepResearch, ErrorEventsRefusalsAndCutStreamsFailTheTask) {
  struct Case {
    Reply reply;
    std::string error;
  };
  const std::vector<Case> cases{
      {Reply::stream({line({{"type", "message"}, {"content", "part"}}) +
                      line({{"type", "error"}, {"message", json::object()}, {"error", "x"}})}),
       "Unknown agent error"},
      {Reply::stream({line({{"type", "error"}, {"error", "agent crashed"}})}), "agent crashed"},
      {Reply::stream({"data: {broken\n\n"}), "parse SSE: "},
      {Reply::json(402, R"({"error":{"code":"credits","type":"billing","message":"no credits"}})"),
       "Trellion agent_run failed: tai: 402 credits: no credits"},
      {Reply::stream({line({{"type", "message"}, {"content", "half a rep"}})}).cut(), "tai: http error: "},
  };
  for (const auto& c : cases) {
    fake_.on("POST", kAgent, c.reply);
    const auto id = start_and_finish({{"query", "q"}});
    auto row = task(id);
    EXPECT_EQ(row.status, "failed") << c.error;
    EXPECT_TRUE(row.error.value_or("").starts_with(c.error)) << row.error.value_or("");
    EXPECT_FALSE(row.report_text) << c.error;
    EXPECT_EQ(events("deep-research:update").back()["searchCount"], 0);
  }
}

TEST_F(ManagedDeepResearch, ASilentStreamFailsAtTheIdleTimeOutNotAtTheClientsLimit) {
  // Margins a loaded machine keeps: a gap is a fiftieth of the idle limit, and the moving stream
  // outlasts the client's limit however fast it is sent, since the gaps alone add up to more.
  auto settings = dr::deep_research_settings();
  settings.managed_idle = std::chrono::seconds(5);
  dr::set_deep_research_settings(settings);
  auto client = ::trellion::sdk::make_trellion_client({"tai-key", fake_.base_url(), std::chrono::milliseconds(500)});
  ASSERT_TRUE(client);
  app_.state->trellion_client->set(std::make_shared<const ::trellion::sdk::TrellionClient>(*client));
  std::vector<std::string> pieces;
  std::string expected;
  for (int i = 0; i < 10; ++i) {
    pieces.push_back(line({{"type", "message"}, {"content", std::to_string(i)}}));
    expected += std::to_string(i);
  }
  pieces.push_back(line({{"type", "done"}}));
  // The silent stream's pause ends when the fake stops, so it never holds the test up.
  fake_.on("POST", kAgent, {Reply::stream(pieces).pause_between(std::chrono::milliseconds(100)),
                            Reply::stream({line({{"type", "message"}, {"content", "x"}}), line({{"type", "done"}})})
                                .pause_between(std::chrono::minutes(10))});
  const auto moving = start_and_finish({{"query", "q"}});
  EXPECT_EQ(task(moving).status, "completed") << task(moving).error.value_or("");
  EXPECT_EQ(task(moving).report_text, expected);
  const auto silent = start_and_finish({{"query", "q"}});
  EXPECT_EQ(task(silent).status, "failed");
  EXPECT_TRUE(task(silent).error.value_or("").starts_with("tai: http error: ")) << task(silent).error.value_or("");
}

TEST_F(ManagedDeepResearch, AStreamThatEndsAfterACancelStoresNothing) {
  // The second piece comes only when the fake stops: the cancel always comes first.
  auto slow = Reply::stream({line({{"type", "message"}, {"content", "a"}}), line({{"type", "message"}, {"content", "b"}})});
  slow.pause_between(std::chrono::minutes(10));
  fake_.on("POST", kAgent, slow);
  const auto id = ok("deep_research_start", {{"request", {{"query", "q"}}}}).get<std::string>();
  ASSERT_TRUE(fake_.wait_for_requests(1, std::chrono::seconds(5)));
  EXPECT_TRUE(ok("deep_research_cancel", {{"taskId", id}}).is_null());
  runtime::wait_idle();
  auto row = task(id);
  EXPECT_EQ(row.status, "cancelled");
  EXPECT_FALSE(row.report_text);
  for (const auto& update : events("deep-research:update")) EXPECT_NE(update["status"], "completed");
}

TEST_F(DeepResearchFixture, QueriesAnswerTheStoresTexts) {
  EXPECT_EQ(refused("deep_research_status", {{"taskId", "nope"}}), "Task not found: Query returned no rows");
  EXPECT_EQ(refused("deep_research_get_report", {{"taskId", "nope"}}), "Report not found: Query returned no rows");
  for (int i = 0; i < 55; ++i)
    ASSERT_TRUE(dr::insert_deep_research_task(*store_, "t" + std::to_string(i), "q", "standard", "m", "openai", i));
  {
    auto locked = store_->lock();
    ASSERT_TRUE(locked->conn().execute_batch("UPDATE deep_research_tasks SET citations = '{}' WHERE id = 't54';"));
  }
  auto all = ok("deep_research_list");
  ASSERT_EQ(all.size(), 50U);
  EXPECT_EQ(all[0]["id"], "t54");
  EXPECT_EQ(all[0]["citations"], json::array());
  EXPECT_EQ(ok("deep_research_list", {{"limit", 0}}), json::array());
  EXPECT_EQ(ok("deep_research_list", {{"limit", 100}}).size(), 55U);
  EXPECT_EQ(ok("deep_research_list", {{"limit", nullptr}}).size(), 50U);
  EXPECT_FALSE(app_.invoke("deep_research_list", {{"limit", -1}}).ok);
  EXPECT_FALSE(app_.invoke("deep_research_list", {{"limit", 2.5}}).ok);
  // With its provider's key set, a row no run follows reads as it is stored.
  app_.state->openai_api_key->set("sk-openai");
  auto fresh = ok("deep_research_status", {{"taskId", "t3"}});
  EXPECT_EQ(fresh, (json{{"id", "t3"}, {"query", "q"}, {"depth", "standard"}, {"model", "m"}, {"provider", "openai"},
                         {"status", "queued"}, {"report_text", nullptr}, {"citations", json::array()},
                         {"search_count", 0}, {"created_at", 3}, {"completed_at", nullptr}, {"error", nullptr}}));
}

TEST_F(DeepResearchFixture, MalformedStartsAnswerTheDecodersTexts) {
  EXPECT_EQ(refused("deep_research_start", {{"request", json::object()}}).find("missing field `query`") !=
                std::string::npos,
            true);
  EXPECT_NE(refused("deep_research_start", {{"request", {{"query", "q"}, {"provider", nullptr}}}}).find("a string"),
            std::string::npos);
  EXPECT_NE(refused("deep_research_start").find("request"), std::string::npos);
  auto from_array = records::from_json<dr::DeepResearchRequest>(json::array({"q"}));
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_EQ(from_array->depth, "standard");
  EXPECT_EQ(from_array->model, "");  // the provider's pick, chosen by the road
  EXPECT_EQ(from_array->provider, "openai");
}

TEST(DeepResearchPieces, MarkdownCitations) {
  auto found = dr::extract_markdown_citations(
      "Intro https://above.test [One](https://one.test) [Dup](https://one.test)\n### Sources\n"
      "1. [Two](http://two.test)\n2. https://one.test\n3. <https://three.test>, and https://four.test/x).");
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& c : found) pairs.emplace_back(c.url, c.title);
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"https://one.test", "One"},
                                                                     {"http://two.test", "Two"},
                                                                     {"https://three.test", ""},
                                                                     {"https://four.test/x", ""}}));
  EXPECT_TRUE(dr::extract_markdown_citations("").empty());
}

TEST(DeepResearchPieces, UsageCountsAndCost) {
  struct Case {
    json response;
    dr::TokenCounts counts;
  };
  const std::vector<Case> cases{
      {json{{"usage", {{"input_tokens", 1000}, {"output_tokens", 500}, {"output_tokens_details", {{"reasoning_tokens", 200}}}}}},
       {1000, 500, 200}},
      {json{{"usage", {{"prompt_tokens", 3}, {"completion_tokens", 4}}}}, {3, 4, 0}},
      {json{{"usage", {{"total_input_tokens", 5}, {"total_output_tokens", 6}, {"total_thought_tokens", 7}}}}, {5, 6, 7}},
      {json{{"usage", {{"input_tokens", 1.5}, {"prompt_tokens", 9}, {"output_tokens", "x"}, {"completion_tokens", -1}}}},
       {9, 0, 0}},
      {json{{"usage", "none"}}, {0, 0, 0}},
      {json::array(), {0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto counts = dr::usage_token_counts(c.response);
    EXPECT_EQ(counts.input, c.counts.input) << c.response;
    EXPECT_EQ(counts.output, c.counts.output) << c.response;
    EXPECT_EQ(counts.reasoning, c.counts.reasoning) << c.response;
  }
  EXPECT_EQ(dr::first_if_array(json::array()), json::array());
  EXPECT_EQ(dr::first_if_array(json::array({{{"a", 1}}, 2})), json({{"a", 1}}));
  EXPECT_EQ(dr::first_if_array(json({{"a", 1}})), json({{"a", 1}}));
}

TEST(DeepResearchPieces, ThinkingSummaryAndStatus) {
  EXPECT_EQ(dr::extract_thinking_summary(json{{"thinkingSummary", ""}, {"thinking_summary", "later"}}), std::nullopt);
  EXPECT_EQ(dr::extract_thinking_summary(json{{"thinking_summary", "t"}}), "t");
  EXPECT_EQ(dr::extract_thinking_summary(
                json{{"serverContent", {{"turnContent", {{"parts", {{{"thought", true}, {"text", "deep"}}}}}}}}}),
            "deep");
  EXPECT_EQ(dr::extract_thinking_summary(json{{"serverContent", {{"thinkingSummary", "s"}}}}), "s");
  EXPECT_EQ(dr::extract_thinking_summary(json{{"candidates", {{{"content", {{"parts", {{{"text", "no"}}}}}}}}}}),
            std::nullopt);
  EXPECT_EQ(dr::interaction_status(json{{"state", "done"}}), "done");
  EXPECT_EQ(dr::interaction_status(json{{"status", 3}, {"state", "s"}}), "s");
  EXPECT_EQ(dr::interaction_status(json::array()), "unknown");
}

}  // namespace
}  // namespace kestrune::testing
