// AI search through the headless shell: the managed road against a fake of the maker's service,
// the direct road against a fake of xAI's Responses interface through the toolkit.
#include "commands/search/ai_search.h"

#include "commands/model_service_fixture.h"
#include "tool_ai_search/ai_search.h"

namespace kestrune::commands::search {
namespace {

using nlohmann::json;
using fakes::Reply;

class AiSearch : public testing::ModelServiceTest {
 protected:
  void SetUp() override {
    ModelServiceTest::SetUp();
    tool_ai_search::set_default_base_url(fake_.base_url());
  }
};

constexpr const char* kManagedReply =
    R"({"id":"resp-7","model":"grok-served","content":[{"type":"text","text":"Answer "},{"type":"text","text":"here"}],)"
    R"("usage":{"input_tokens":30,"output_tokens":250,"cost_ticks":0},)"
    R"("citations":[{"title":"A","url":"https://a.test","text":"x","index":0},{"url":"https://b.test"}]})";

constexpr const char* kResponsesReply = R"({"id":"r1","model":"grok-direct","output":[
  {"type":"message","content":[{"type":"output_text","text":"Found","annotations":[
    {"type":"url_citation","url":"https://1.test"},{"type":"url_citation","url":"https://2.test"},
    {"type":"url_citation","url":"https://3.test"}]}]}],
  "usage":{"input_tokens":40,"output_tokens":250,"reasoning_tokens":6,"cache_read_input_tokens":9}})";

TEST_F(AiSearch, ManagedRoadSendsOnlyTheQueryWithSearchSwitchedOn) {
  use_managed_service();
  fake_.on("POST", "/tai/v1/chat", Reply::json(200, kManagedReply));
  auto reply = invoke("ai_search", {{"query", "what happened"},
                                    {"allowedDomains", {"a.test"}},
                                    {"xHandles", {"@x"}},
                                    {"mode", "both"},
                                    {"previousResponseId", "old"}});
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, R"({"content":"Answer here","citations":["https://a.test","https://b.test"],"inputTokens":30,)"
                        R"("outputTokens":250,"model":"grok-served","responseId":"resp-7","reasoningTokens":0,)"
                        R"("cachedTokens":0})");
  const auto body = sent_body("/tai/v1/chat");
  EXPECT_EQ(body, json::parse(R"({"model":"grok-4-1-fast-non-reasoning","messages":[{"role":"user",)"
                              R"("content":"what happened"}],"provider_options":{"search":true}})"));
  const auto usage = rows("SELECT source, model, input_tokens, output_tokens FROM usage");
  ASSERT_EQ(usage.size(), 1U);
  EXPECT_EQ(usage[0], json({{"source", "search"}, {"model", "grok-served"}, {"input_tokens", 30}, {"output_tokens", 250}}));
}

TEST_F(AiSearch, ManagedRoadLimitsAndFailures) {
  use_managed_service();
  fake_.on("POST", "/tai/v1/chat",
           {Reply::json(200, R"({"id":"i","model":"m","content":[{"type":"text","text":"t"}]})"),
            Reply::text(400, "<html>no</html>", "text/html")});
  auto reply = invoke("ai_search", {{"query", "q"}, {"model", "mine"}, {"maxTokens", 64}});
  ASSERT_TRUE(reply.ok) << reply.json;
  const auto answer = json::parse(reply.json);
  EXPECT_EQ(answer["citations"], json::array());
  EXPECT_EQ(answer["inputTokens"], 0);
  const auto body = sent_body("/tai/v1/chat");
  EXPECT_EQ(body["model"], "mine");
  EXPECT_EQ(body["max_tokens"], 64);
  EXPECT_TRUE(failure("ai_search", {{"query", "q"}}).starts_with("Trellion AI search error: "));
  EXPECT_EQ(rows("SELECT * FROM usage").size(), 1U);
}

TEST_F(AiSearch, DirectRoadPassesFiltersToXaisSearch) {
  app_->state->xai_api_key->set("xai-key");
  fake_.on("POST", "/v1/responses", Reply::json(200, kResponsesReply));
  auto reply = invoke("ai_search", {{"query", "q"},
                                    {"mode", "both"},
                                    {"allowedDomains", {"a.test"}},
                                    {"xHandles", {"@x"}},
                                    {"previousResponseId", "prev-1"},
                                    {"maxTokens", 99}});
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, R"({"content":"Found","citations":["https://1.test","https://2.test","https://3.test"],)"
                        R"("inputTokens":40,"outputTokens":250,"model":"grok-direct","responseId":"r1",)"
                        R"("reasoningTokens":6,"cachedTokens":9})");
  const auto sent = fake_.requests_to("POST", "/v1/responses");
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer xai-key");
  const auto body = json::parse(sent[0].body);
  EXPECT_EQ(body["previous_response_id"], "prev-1");
  EXPECT_EQ(body["max_output_tokens"], 99);
  EXPECT_NE(body.dump().find("a.test"), std::string::npos);
  EXPECT_NE(body.dump().find("@x"), std::string::npos);
  const auto usage = rows("SELECT source, model, reasoning_tokens, cached_tokens FROM usage");
  ASSERT_EQ(usage.size(), 1U);
  EXPECT_EQ(usage[0], json({{"source", "search"}, {"model", "grok-direct"}, {"reasoning_tokens", 6}, {"cached_tokens", 9}}));
}

TEST_F(AiSearch, DirectRoadFailures) {
  EXPECT_EQ(failure("ai_search", {{"query", "q"}}),
            "XAI_API_KEY not set — use Trellion mode or provide a direct xAI key");
  app_->state->xai_api_key->set("xai-key");
  fake_.on("POST", "/v1/responses", Reply::text(502, "", "text/plain"));
  const auto text = failure("ai_search", {{"query", "q"}});
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find("xai-key"), std::string::npos);
  EXPECT_TRUE(rows("SELECT * FROM usage").empty());
  EXPECT_TRUE(failure("ai_search", {{"model", "m"}}).starts_with("invalid args `request` for command `ai_search`: "));
}

TEST(AiSearchLog, EntriesOfEachOutcome) {
  SearchRequest request;
  request.query = std::string(250, 'a') + std::string(100, 'b');
  AiSearchResponse answer;
  answer.model = "m";
  answer.citations = {"1", "2", "3"};
  answer.input_tokens = 10;
  answer.output_tokens = 250;

  const auto managed = managed_search_entry(request, answer, 12);
  EXPECT_EQ(managed.tool, "ai_search");
  EXPECT_EQ(managed.source, "search_view");
  EXPECT_EQ(managed.provider, "trellion");
  EXPECT_EQ(managed.status, "ok");
  EXPECT_EQ(managed.output_summary, "250 tokens");
  EXPECT_EQ(managed.tokens_in, 10U);
  EXPECT_FALSE(managed.cost);
  EXPECT_EQ(managed.input_summary, std::string(200, 'a') + "…[50 omitted]…" + std::string(100, 'b'));

  const auto direct = direct_search_entry(request, answer, 12, 0.25);
  EXPECT_EQ(direct.provider, "xai");
  EXPECT_EQ(direct.output_summary, "3 citations, 250 tokens");
  EXPECT_EQ(direct.cost, 0.25);

  const auto failed = failed_search_entry(request, std::string(600, 'e'), 3);
  EXPECT_EQ(failed.provider, "xai");
  EXPECT_EQ(failed.status, "error");
  EXPECT_EQ(failed.model, "");
  EXPECT_EQ(failed.output_summary, "");
  EXPECT_FALSE(failed.tokens_in);
  EXPECT_FALSE(failed.tokens_out);
  ASSERT_TRUE(failed.error);
  EXPECT_TRUE(failed.error->starts_with(std::string(333, 'e') + "…[101 omitted]…")) << *failed.error;

  const auto now = std::chrono::steady_clock::now();
  EXPECT_EQ(elapsed_ms(now, now - std::chrono::seconds(1)), 0U);
  EXPECT_EQ(elapsed_ms(now, now + std::chrono::milliseconds(1500)), 1500U);
}

}  // namespace
}  // namespace kestrune::commands::search
