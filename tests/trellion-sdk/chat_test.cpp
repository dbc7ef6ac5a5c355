// The chat operation: its request as sent, its reply as decoded, and the reply accessors.

#include <gtest/gtest.h>

#include "service_fixture.h"
#include "trellion/sdk/chat.h"
#include "trellion/sdk/chat_stream.h"

namespace trellion::sdk {
namespace {

using kestrune::fakes::Reply;
using testing::ServiceFixture;

TEST(ChatOperation, SendsTheRequestAndReturnsReplyWithMetadata) {
  ServiceFixture f;
  f.server.on("POST", "/tai/v1/chat",
              Reply::json(200, R"({"id":"c1","model":"m","content":[{"type":"text","text":"Hi"}],)"
                               R"("usage":{"input_tokens":3,"output_tokens":1,"cost_ticks":9}})")
                  .header("X-TAI-Request-Id", "r-1")
                  .header("X-TAI-Cost-Ticks", "9")
                  .header("X-TAI-Model", "served"));
  ServiceChatRequest request{"m", {ServiceChatMessage::system("be brief"), ServiceChatMessage::user("hello")}};
  request.tools = std::vector<ServiceChatTool>{{"read", "reads a file", nlohmann::json{{"type", "object"}}}};
  request.temperature = 0.5;
  request.max_tokens = 100;

  auto replied = chat(f.client, request);

  ASSERT_TRUE(replied) << replied.error().text();
  EXPECT_EQ(chat_response_text(replied->reply), "Hi");
  EXPECT_EQ(replied->reply.usage->cost_ticks, 9);
  EXPECT_EQ(replied->meta.request_id, "r-1");
  EXPECT_EQ(replied->meta.model, "served");
  EXPECT_EQ(f.server.requests().at(0).body,
            R"({"model":"m","messages":[{"role":"system","content":"be brief"},{"role":"user","content":"hello"}],)"
            R"("tools":[{"name":"read","description":"reads a file","parameters":{"type":"object"}}],)"
            R"("temperature":0.5,"max_tokens":100})");
}

TEST(ChatOperation, WritesOnlyTheMembersThatAreSet) {
  ServiceChatRequest bare{"m", {ServiceChatMessage{"user", {}, {}, {}, {}}}};
  EXPECT_EQ(records::to_text(bare), R"({"model":"m","messages":[{"role":"user"}]})");
  ServiceChatRequest empty_tools{"m", {}};
  empty_tools.tools.emplace();
  empty_tools.stream = false;
  EXPECT_EQ(records::to_text(empty_tools), R"({"model":"m","messages":[],"tools":[],"stream":false})");
  ServiceChatMessage result = ServiceChatMessage::tool_result("call-1", "done");
  result.is_error = true;
  result.content_blocks = std::vector<ContentBlock>{{"tool_use", {}, "call-1", "read", JsonObject{{"path", "a"}}}};
  EXPECT_EQ(records::to_text(result),
            R"({"role":"tool","content":"done","content_blocks":[{"type":"tool_use","id":"call-1","name":"read",)"
            R"("input":{"path":"a"}}],"tool_call_id":"call-1","is_error":true})");
}

TEST(ChatOperation, DecodesRepliesByTheirRules) {
  struct Case {
    std::string body;
    bool decodes;
  };
  const std::vector<Case> cases = {
      {R"({"id":"a","model":"m"})", true},
      {R"({"id":"a","model":"m","content":null,"citations":null,"usage":null})", true},
      {R"({"id":"a","model":"m","usage":{"input_tokens":1,"output_tokens":2}})", false},  // no cost_ticks
      {R"({"id":"a","model":"m","stop_reason":null})", false},
      {R"({"model":"m"})", false},
      {R"({"id":null,"model":"m"})", false},
      {R"({"id":"a","model":"m","content":[{"text":"no type"}]})", false},
      {R"({"id":"a","model":"m","citations":[{"index":"1"}]})", false},
      {R"({"id":"a","model":"m","citations":[{"title":null}]})", false},
      {R"({"id":"a","model":"m","content":[{"type":"tool_use","input":[1]}]})", false},
      {R"({"id":"a","id":"b","model":"m"})", false},
      {R"({"id":"a","model":"m","future":{"x":[1,2]}} )", true},
      {R"({"id":"a","model":"m"} x)", false},
      {R"({"id":"a","model":"m","usage":{"input_tokens":3000000000,"output_tokens":1,"cost_ticks":1}})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(records::from_text<ChatResponse>(c.body).has_value(), c.decodes) << c.body;

  auto reply = records::from_text<ChatResponse>(
                   R"({"id":"a","model":"m","citations":[{"url":"https://x"}],"content":[)"
                   R"({"type":"text","text":"Hello"},{"type":"text"},{"type":"tool_use","id":"t","name":"n","text":"hidden"},)"
                   R"({"type":"image","data":"AAA"},{"type":"text","text":"world"}]})")
                   .value();
  EXPECT_EQ(reply.stop_reason, "");
  EXPECT_EQ(reply.citations.at(0).url, "https://x");
  EXPECT_EQ(reply.citations.at(0).title, "");
  EXPECT_EQ(reply.citations.at(0).index, 0);
  EXPECT_EQ(chat_response_text(reply), "Helloworld");
  EXPECT_EQ(collect_text_blocks(reply).size(), 2u);
  auto tools = collect_tool_use_blocks(reply);
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(tools[0]->id, "t");
  EXPECT_EQ(chat_response_text(records::from_text<ChatResponse>(R"({"id":"a","model":"m"})").value()), "");
}

// The error says the status and that the answer was not understood; only the log line names the
// member the decoder missed.
TEST(ChatOperation, AnUndecodableReplyIsTheJsonErrorAndTheLogNamesTheMember) {
  ServiceFixture f;
  f.server.on("POST", "/tai/v1/chat", Reply::json(200, R"({"id":"a"})"));
  auto replied = chat(f.client, ServiceChatRequest{"m", {}});
  ASSERT_FALSE(replied);
  EXPECT_EQ(replied.error().kind, Error::Kind::Json);
  EXPECT_EQ(replied.error().text(), "tai: json error: 200 OK: the answer was not understood (unexpected JSON)");
  ASSERT_EQ(f.lines.size(), 1u);
  EXPECT_TRUE(f.lines[0].starts_with("[sdk] JSON decode error on /tai/v1/chat: missing field `model`"));
}

// Bytes that are not UTF-8 never leave as such: the records writer sends them as U+FFFD.
TEST(ChatOperation, TextThatIsNotUtf8LeavesAsReplacementCharacters) {
  ServiceFixture f;
  f.server.on("POST", "/tai/v1/chat", Reply::json(200, R"({"id":"a","model":"m"})"));
  ServiceChatRequest request{"m", {ServiceChatMessage::user("caf\xE9")}};
  auto replied = chat(f.client, request);
  ASSERT_TRUE(replied) << replied.error().text();
  ASSERT_EQ(f.server.requests().size(), 1u);
  EXPECT_NE(f.server.requests()[0].body.find("caf\uFFFD"), std::string::npos) << f.server.requests()[0].body;
  EXPECT_EQ(f.server.requests()[0].body.find("caf\xE9\""), std::string::npos);
}

}  // namespace
}  // namespace trellion::sdk
