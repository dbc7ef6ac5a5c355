// Web search and search answers: requests as sent, replies decoded strictly, the reply alone.

#include <gtest/gtest.h>

#include <future>

#include "service_fixture.h"
#include "trellion/sdk/search.h"

namespace trellion::sdk {
namespace {

using kestrune::fakes::Reply;
using testing::ServiceFixture;

// Drives search_web and search_answer against a loopback fake server, comparing the request bodies
// that arrive and the fields decoded from canned replies. The networked tests register their
// replies on the fixture's server before calling and read its recorded requests afterwards. The
// strictness tables skip the network: they hand reply text straight to records::from_text and
// compare only whether it decodes.
TEST(WebSearch, SendsTheQueryAndReadsTheFiveLists) {
  ServiceFixture f;
  // The reply carries keys the records do not know, "extra" in an entry and "Title" at the top,
  // and must still decode.
  f.server.on("POST", "/tai/v1/search/web",
              Reply::json(200, R"({"query":"q","web":[{"title":"T","url":"https://u","extra":1}],"Title":"x"})")
                  .header("X-TAI-Request-Id", "r"));
  WebSearchRequest request{"q", 5};
  // An empty string is still a set value, so the body carries "language":"", while an unset field
  // drops its key altogether.
  request.language = "";
  auto found = search_web(f.client, request);
  ASSERT_TRUE(found) << found.error().text();
  ASSERT_EQ(found->web.size(), 1u);
  EXPECT_EQ(found->web[0].description, "");
  EXPECT_TRUE(found->news.empty());
  EXPECT_EQ(f.server.requests().at(0).body, R"({"query":"q","count":5,"language":""})");
  EXPECT_EQ(records::to_text(WebSearchRequest{"q", -3}), R"({"query":"q","count":-3})");
  EXPECT_EQ(records::to_text(WebSearchRequest{"only"}), R"({"query":"only"})");
}

TEST(WebSearch, DecodesRepliesStrictly) {
  // A missing list is fine but a null one is not, and null passes only where the field is
  // optional, as with age. A repeated known key such as url fails, while a repeated unknown key is
  // skipped.
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"query":"q"})", true},
      {R"({})", false},
      {R"({"query":null})", false},
      {R"({"query":"q","web":null})", false},
      {R"({"query":"q","infobox":{"title":"t"}})", false},
      {R"({"query":"q","infobox":[{"title":"t"}]})", true},
      {R"({"query":"q","infobox":[{"description":"d"}]})", false},
      {R"({"query":"q","web":[{"title":"t","url":"u","description":null}]})", false},
      {R"({"query":"q","news":[{"title":"t","url":"u","age":null}]})", true},
      {R"({"query":"q","videos":[{"title":"t"}]})", false},
      {R"({"query":"q","web":[{"Title":"t","url":"u"}]})", false},
      {R"({"query":"q","web":[{"title":"t","url":"u","url":"v"}]})", false},
      {R"({"query":"q","unknown":[1],"unknown":[2]})", true},
      {R"({"query":"q"}{})", false},
  };
  for (const auto& [body, ok] : cases) EXPECT_EQ(records::from_text<WebSearchResponse>(body).has_value(), ok) << body;
}

TEST(SearchAnswer, SendsOneUserMessageAndReadsTheFirstChoice) {
  ServiceFixture f;
  // The first choice has index 3 and the second index 0, so first_answer is shown to go by place
  // in the array and not by the index field.
  f.server.on("POST", "/tai/v1/search/answer",
              Reply::json(200, R"({"choices":[{"index":3,"message":{"role":"assistant","content":"first"}},)"
                               R"({"index":0,"message":{"role":"assistant","content":"second"},"finish_reason":null}],)"
                               R"("citations":[{"url":"https://c","snippet":null}],"model":"gm"})"));
  // Both replies are registered before either thread starts, since the two calls may reach the
  // server in any order.
  f.server.on("POST", "/tai/v1/search/web", Reply::json(200, R"({"query":"q"})"));
  SearchAnswerRequest request{{{"user", "what?"}}};

  // The two operations run side by side on one client.
  auto answer = std::async(std::launch::async, [&] { return search_answer(f.client, request); });
  auto web = std::async(std::launch::async, [&] { return search_web(f.client, WebSearchRequest{"q", 5}); });
  auto answered = answer.get();
  ASSERT_TRUE(answered) << answered.error().text();
  ASSERT_TRUE(web.get());

  EXPECT_EQ(first_answer(*answered), "first");
  EXPECT_EQ(answered->citations.at(0).title, "");
  EXPECT_FALSE(answered->citations.at(0).snippet);
  // Requests are picked by method and path because the arrival order of the two calls is not
  // fixed.
  EXPECT_EQ(f.server.requests_to("POST", "/tai/v1/search/answer").at(0).body,
            R"({"messages":[{"role":"user","content":"what?"}]})");
  SearchAnswerRequest with_model{{{"user", "q"}}, "gemini-2.5-flash-lite"};
  EXPECT_EQ(records::to_text(with_model), R"({"messages":[{"role":"user","content":"q"}],"model":"gemini-2.5-flash-lite"})");
}

TEST(SearchAnswer, DecodesRepliesStrictly) {
  // The index 2147483648 is one above the largest signed 32-bit number and must be refused, not
  // wrapped to a negative one.
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"choices":[]})", true},
      {R"({"citations":[]})", false},
      {R"({"choices":[{"message":{"role":"a","content":"c"}}]})", false},
      {R"({"choices":[{"index":0}]})", false},
      {R"({"choices":[{"index":0,"message":{"role":"a"}}]})", false},
      {R"({"choices":[],"citations":[{"title":"t"}]})", false},
      {R"({"choices":[],"model":null})", false},
      {R"({"choices":[{"index":2147483648,"message":{"role":"a","content":"c"}}]})", false},
  };
  for (const auto& [body, ok] : cases) EXPECT_EQ(records::from_text<SearchAnswerResponse>(body).has_value(), ok) << body;
  // An empty choices array decodes, so first_answer has to report that there is no answer instead
  // of reading the first element.
  EXPECT_FALSE(first_answer(records::from_text<SearchAnswerResponse>(R"({"choices":[]})").value()));
}

}  // namespace
}  // namespace trellion::sdk
