// The Brave Search client against a loopback fake of Brave's web search and answers interfaces,
// its records' decoding, and the year cleaning of search queries.
#include "commands/web_search/brave_client.h"

#include <gtest/gtest.h>

#include "commands/chat/search_query.h"
#include "fakes/fake_server.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::web_search {
namespace {

using fakes::Reply;
using nlohmann::json;

constexpr const char* kSearchPath = "/res/v1/web/search";
constexpr const char* kAnswerPath = "/res/v1/chat/completions";

constexpr const char* kThreeResults = R"({"type":"search","web":{"type":"search","results":[
  {"title":"One","url":"https://one","description":"first","extra_snippets":["a","b"],"age":"1d"},
  {"title":"Two","url":"https://two","description":"second","extra_snippets":null},
  {"title":"Three","url":"https://three","description":"third"}]}})";

class BraveClient : public ::testing::Test {
 protected:
  void TearDown() override { runtime::wait_idle(); }
  fakes::FakeServer brave_;
};

TEST_F(BraveClient, WebSearchSendsTheFormQueryAndCapsTheCount) {
  brave_.on("GET", kSearchPath, Reply::json(200, kThreeResults));
  auto results = brave_search_web(brave_.base_url(), "bk", "c++ & rust é", 50);
  ASSERT_TRUE(results) << results.error();
  ASSERT_TRUE(brave_search_web(brave_.base_url(), "", "q", 0));
  const auto sent = brave_.requests_to("GET", kSearchPath);
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[0].target, "/res/v1/web/search?q=c%2B%2B+%26+rust+%C3%A9&count=20&extra_snippets=true"
                            "&text_decorations=false");
  EXPECT_EQ(sent[0].header("X-Subscription-Token"), "bk");
  EXPECT_EQ(sent[0].header("Accept"), "application/json");
  EXPECT_EQ(sent[1].target, "/res/v1/web/search?q=q&count=0&extra_snippets=true&text_decorations=false");
  // An empty key goes out as it is: the HTTP client leaves a header with no value off the request.
  EXPECT_EQ(sent[1].header("X-Subscription-Token").value_or(""), "");

  EXPECT_EQ(records::to_text(*results),
            R"([{"title":"One","url":"https://one","description":"first","extra_snippets":["a","b"]},)"
            R"({"title":"Two","url":"https://two","description":"second"},)"
            R"({"title":"Three","url":"https://three","description":"third"}])");
}

// A reply that is not the record says its status and that it was not understood, never the
// decoder's words.
const std::string kSearchShape = "Web Search parse failed: 200 OK: the answer was not understood (unexpected JSON)";
const std::string kAnswerShape = "Answers API parse failed: 200 OK: the answer was not understood (unexpected JSON)";

TEST_F(BraveClient, WebSearchReplies) {
  struct Case {
    Reply reply;
    std::string outcome;  // the results as JSON, or the error text
  };
  const Case cases[] = {
      {Reply::json(200, R"({"query":{"original":"q"}})"), "[]"},
      {Reply::json(200, R"({"web":null})"), "[]"},
      {Reply::json(200, R"({"web":{"type":"search"}})"), "[]"},
      {Reply::json(200, R"({"web":{"results":null}})"), "[]"},
      {Reply::json(200, R"({"web":{"results":[{"title":"t","url":"u","extra_snippets":[]}]}})"),
       kSearchShape},
      {Reply::json(200, R"({"web":{"results":[{"description":"d"}]}})"),
       kSearchShape},
      {Reply::json(200, R"({"web":{"results":[{"title":"t","url":"u","description":"d","extra_snippets":[1]}]}})"),
       kSearchShape},
      // The array form holds all four values; the snippets' may be null.
      {Reply::json(200, R"({"web":{"results":[["t","u","d"]]}})"),
       kSearchShape},
      {Reply::json(200, R"({"web":{"results":[["t","u"]]}})"),
       kSearchShape},
      {Reply::json(200, R"({"web":{"results":[["t","u","d",null]]}})"),
       R"([{"title":"t","url":"u","description":"d"}])"},
      {Reply::json(200, R"({"web":{"results":[{"title":"t","url":"u","description":"d","extra_snippets":[]}]}})"),
       R"([{"title":"t","url":"u","description":"d","extra_snippets":[]}])"},
      {Reply::text(200, "<html>", "text/html"),
       "Web Search parse failed: 200 OK: the answer was not understood (an HTML page)"},
      {Reply::json(401, R"({"type":"ErrorResponse","error":{"code":"SUBSCRIPTION_TOKEN_INVALID"}})"),
       "Web Search API error 401 Unauthorized: SUBSCRIPTION_TOKEN_INVALID"},
      {Reply::text(429, "slow down"), "Web Search API error 429 Too Many Requests: slow down"},
      {Reply::text(599, ""), "Web Search API error 599 <unknown status code>: "},
      // Status and headers, then half the body and a closed connection.
      {Reply::json(200, R"({"web":{"results":[]}})").cut(), "Web Search parse failed: "},
      {Reply::text(429, "slow down").cut(), "Web Search API error 429 Too Many Requests: "},
      // Brave's error object under a 200 is only known once read: cut short, it fails at the read,
      // and a refusal cut short shows nothing of what it echoed.
      {Reply::json(200, R"({"type":"ErrorResponse","error":{"detail":"token bk is not valid"}})").cut(),
       "Web Search parse failed: "},
      {Reply::json(401, R"({"type":"ErrorResponse","error":{"detail":"token bk is not valid"}})").cut(),
       "Web Search API error 401 Unauthorized: "},
  };
  std::vector<Reply> replies;
  for (const auto& c : cases) replies.push_back(c.reply);
  brave_.on("GET", kSearchPath, replies);
  for (const auto& c : cases) {
    auto results = brave_search_web(brave_.base_url(), "bk", "q", 5);
    const std::string outcome = results ? records::to_text(*results) : results.error();
    // A body cut short is a read failure: the HTTP client's words follow the lead.
    if (c.outcome == "Web Search parse failed: ") {
      EXPECT_TRUE(outcome.starts_with(c.outcome)) << outcome;
    } else {
      EXPECT_EQ(outcome, c.outcome) << c.reply.body;
    }
  }
}

TEST_F(BraveClient, UnreachableServiceIsARequestFailure) {
  std::string base;
  {
    fakes::FakeServer gone;
    base = gone.base_url();
  }
  const auto search = brave_search_web(base, "bk", "q", 5);
  ASSERT_FALSE(search);
  EXPECT_TRUE(search.error().starts_with("Web Search request failed: ")) << search.error();
  const auto answer = brave_answer_request(base, "bk", "q");
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Answers API request failed: ")) << answer.error();
}

TEST_F(BraveClient, AnswerRequestBodyAndReplies) {
  struct Case {
    Reply reply;
    std::string outcome;
  };
  const Case cases[] = {
      {Reply::json(200, R"({"choices":[{"message":{"role":"assistant","content":"42"}},{"message":{"content":"x"}}]})"),
       "answer:42"},
      {Reply::json(200, R"({"id":"a"})"), "answer:"},
      {Reply::json(200, R"({"choices":[]})"), "answer:"},
      {Reply::json(200, R"({"choices":null})"), "answer:"},
      {Reply::json(200, R"({"choices":[{"message":{"content":null}}]})"), "answer:"},
      {Reply::json(200, R"({"choices":[{"index":0},{"message":{"content":"later"}}]})"), "answer:"},
      {Reply::json(200, R"({"choices":[[]]})"),
       kAnswerShape},
      {Reply::json(200, R"({"choices":[{"message":[]}]})"),
       kAnswerShape},
      {Reply::json(200, R"({"choices":"many"})"), kAnswerShape},
      {Reply::text(500, "broken"), "Answers API error 500 Internal Server Error: broken"},
  };
  std::vector<Reply> replies;
  for (const auto& c : cases) replies.push_back(c.reply);
  brave_.on("POST", kAnswerPath, replies);
  for (const auto& c : cases) {
    auto answer = brave_answer_request(brave_.base_url(), "bk", "what \"is\" it");
    const std::string outcome = answer ? "answer:" + *answer : answer.error();
    EXPECT_EQ(outcome, c.outcome) << c.reply.body;
  }
  const auto sent = brave_.requests_to("POST", kAnswerPath);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].body, R"({"messages":[{"content":"what \"is\" it","role":"user"}],"model":"brave","stream":false})");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].header("X-Subscription-Token"), "bk");
}

// A page or JSON of another shape where Brave's record was expected says, on both calls and in the
// combined search, its status and that the answer was not understood, never the decoder's words.
TEST_F(BraveClient, AnAnswerThatIsNotTheRecordIsNotUnderstood) {
  const std::string page = "<!doctype html><html><body>Bad gateway</body></html>";
  struct Row {
    Reply reply;
    std::string said;  // after "{lead} parse failed: "
  };
  const std::vector<Row> rows = {
      {Reply::text(200, page, "text/html"), "200 OK: the answer was not understood (an HTML page)"},
      {Reply::text(203, "upstream busy"),
       "203 Non-Authoritative Information: the answer was not understood (not JSON)"},
      {Reply::json(200, R"({"web":{"results":{"title":"t"}},"choices":[{"message":"hi"}]})"),
       "200 OK: the answer was not understood (unexpected JSON)"},
      {Reply::json(200, R"({"web":{"results":[{"title":"t"}]},"choices":7})"),
       "200 OK: the answer was not understood (unexpected JSON)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reply.body);
    fakes::FakeServer brave;
    brave.on("GET", kSearchPath, row.reply);
    brave.on("POST", kAnswerPath, row.reply);
    const auto search = brave_search_web(brave.base_url(), "bk", "q", 5);
    ASSERT_FALSE(search);
    EXPECT_EQ(search.error(), "Web Search parse failed: " + row.said);
    const auto answer = brave_answer_request(brave.base_url(), "bk", "q");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Answers API parse failed: " + row.said);
    const auto combined = brave_search_with_answer(brave.base_url(), "bk", "q");
    ASSERT_TRUE(combined.error);
    EXPECT_EQ(*combined.error, answer.error() + "; " + search.error());
  }
}

// Brave's refusals, and its error objects under a 2xx, in its documented shape: what Brave said
// (its "detail", else a message or plain text, else the error's code), with the key it echoes
// hidden, on both calls and in the combined search; never the raw body, never an empty answer.
TEST_F(BraveClient, RefusalsAndErrorAnswersShowBravesWordsWithTheKeyHidden) {
  constexpr const char* kKey = "bk-secret-4242";
  struct Case {
    Reply reply;
    std::string said;  // after "{label} {status}: "
    std::string status;
  };
  const Case cases[] = {
      {Reply::json(401, R"({"type":"ErrorResponse","error":{"id":"e1","status":401,"code":"SUBSCRIPTION_TOKEN_INVALID",)"
                        R"("detail":"The provided subscription token bk-secret-4242 is invalid.",)"
                        R"("meta":{"component":"authentication","token":"bk-secret-4242"}}})"),
       "The provided subscription token *** is invalid.", "401 Unauthorized"},
      {Reply::json(422, R"({"type":"ErrorResponse","error":{"code":"VALIDATION","meta":{"echo":"bk-secret-4242"}}})"),
       "VALIDATION", "422 Unprocessable Content"},
      {Reply::text(401, "bad token bk-secret-4242"), "bad token ***", "401 Unauthorized"},
      {Reply::json(403, R"({"echo":"bk-secret-4242"})"), "", "403 Forbidden"},
      {Reply::json(200, R"({"type":"ErrorResponse","error":{"code":"RATE_LIMITED","status":429,)"
                        R"("detail":"Plan limit reached for bk-secret-4242"}})"),
       "Plan limit reached for ***", "200 OK"},
      {Reply::json(200, R"({"error":{"message":"quota gone for bk-secret-4242"}})"), "quota gone for ***", "200 OK"},
      {Reply::json(200, R"({"type":"ErrorResponse"})"), "", "200 OK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body);
    fakes::FakeServer brave;
    brave.on("GET", kSearchPath, c.reply);
    brave.on("POST", kAnswerPath, c.reply);
    const auto search = brave_search_web(brave.base_url(), kKey, "q", 5);
    ASSERT_FALSE(search);
    EXPECT_EQ(search.error(), "Web Search API error " + c.status + ": " + c.said);
    const auto answer = brave_answer_request(brave.base_url(), kKey, "q");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Answers API error " + c.status + ": " + c.said);
    const auto combined = brave_search_with_answer(brave.base_url(), kKey, "q");
    ASSERT_TRUE(combined.error);
    EXPECT_EQ(*combined.error, answer.error() + "; " + search.error());
  }
  // An "error" member with nothing in it is no error.
  brave_.on("GET", kSearchPath, Reply::json(200, R"({"error":{},"web":{"results":[]}})"));
  const auto empty = brave_search_web(brave_.base_url(), kKey, "q", 5);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->empty());
}

TEST_F(BraveClient, SearchWithAnswerCombinesBothOutcomes) {
  // Answer failed, results arrived: the failure is not reported.
  brave_.on("POST", kAnswerPath, {Reply::text(502, "bad gateway"), Reply::text(502, "down"),
                                  Reply::json(200, R"({"choices":[{"message":{"content":""}}]})"),
                                  Reply::json(200, R"({"choices":[{"message":{"content":"Yes."}}]})")});
  brave_.on("GET", kSearchPath, {Reply::json(200, kThreeResults), Reply::text(429, "later"),
                                 Reply::json(200, R"({"web":{"results":[]}})"), Reply::text(500, "oops")});
  const auto first = brave_search_with_answer(brave_.base_url(), "bk", "q");
  EXPECT_EQ(records::to_text(first).substr(0, 40), R"({"answer":null,"results":[{"title":"One")");
  EXPECT_EQ(first.results.size(), 3U);
  EXPECT_FALSE(first.error);

  const auto both_failed = brave_search_with_answer(brave_.base_url(), "bk", "q");
  EXPECT_EQ(records::to_text(both_failed),
            R"({"answer":null,"results":[],"error":"Answers API error 502 Bad Gateway: down; )"
            R"(Web Search API error 429 Too Many Requests: later"})");

  const auto nothing = brave_search_with_answer(brave_.base_url(), "bk", "q");
  EXPECT_EQ(records::to_text(nothing), R"({"answer":null,"results":[]})");

  const auto answer_only = brave_search_with_answer(brave_.base_url(), "bk", "q");
  EXPECT_EQ(records::to_text(answer_only), R"({"answer":"Yes.","results":[]})");

  const auto searches = brave_.requests_to("GET", kSearchPath);
  ASSERT_EQ(searches.size(), 4U);
  EXPECT_NE(searches[0].target.find("&count=8&"), std::string::npos) << searches[0].target;
}

TEST_F(BraveClient, BothRequestsAreInFlightTogether) {
  // Each reply waits until the fake has both requests: a client sending them one after the
  // other would time out here instead.
  brave_.on("POST", kAnswerPath, Reply::json(200, R"({"choices":[{"message":{"content":"A"}}]})"));
  brave_.on("GET", kSearchPath, Reply::json(200, kThreeResults));
  std::thread watcher([&] { EXPECT_TRUE(brave_.wait_for_requests(2, std::chrono::seconds(10))); });
  const auto combined = brave_search_with_answer(brave_.base_url(), "bk", "q");
  watcher.join();
  EXPECT_EQ(combined.answer, "A");
  EXPECT_EQ(combined.results.size(), 3U);
}

TEST(SearchQueryCleaning, YearsGoAndWhiteSpaceCollapsesInUnicode) {
  const std::pair<std::string, std::string> cases[] = {
      {"best laptops in 2025", "best laptops"},
      {"news (2024) today", "news today"},
      {"trends AS OF 2030 and beyond", "trends and beyond"},
      {"budget for 2019 and 2100", "budget for 2019 and 2100"},
      {"part 20255 and x2025", "part 20255 and x2025"},
      {"in 2026", ""},
      {"since 2024", ""},
      {"in Paris", "in Paris"},
      // A no-break space and an ideographic space separate words like any other.
      {"hotels\u00a0in\u00a02025\u00a0Rome", "hotels Rome"},
      {"\u3000東京\u3000観光\u3000", "東京 観光"},
      // Arabic-Indic digits are decimal digits too.
      {"results in 202\u0665", "results"},
      // A letter outside ASCII is a word character: the year inside "é2025" is no whole word.
      {"caf\u00e92025 menu", "caf\u00e92025 menu"},
      {"DURING 2027 the", "the"},
      {"line\u2028break 2028", "line break"},
  };
  for (const auto& [query, cleaned] : cases) EXPECT_EQ(chat::normalize_whitespace(query), cleaned) << query;
}

}  // namespace
}  // namespace kestrune::commands::web_search
