// The streamed chat and the agent stream: lines into events, bodies split at awkward places,
// and streams that end early.

#include <gtest/gtest.h>

#include "service_fixture.h"
#include "trellion/sdk/agent.h"
#include "trellion/sdk/chat_stream.h"

namespace trellion::sdk {
namespace {

using namespace std::chrono_literals;
using kestrune::fakes::Reply;
using testing::ServiceFixture;

// A compact description of a chat event for table comparisons.
std::string show(const StreamEvent& e) {
  // Members are added only when they are set, so one that should be absent shows up as extra text
  // and fails the comparison. A tool call with nothing filled in prints as "tool=//{}".
  std::string text = e.type;
  if (e.done) text += " done";
  if (e.delta) text += " delta=" + e.delta->text;
  if (e.tool_use) {
    text += " tool=" + e.tool_use->id + "/" + e.tool_use->name + "/" + nlohmann::json(e.tool_use->input).dump();
  }
  if (e.usage) {
    text += " usage=" + std::to_string(e.usage->input_tokens) + "," + std::to_string(e.usage->output_tokens) + "," +
            std::to_string(e.usage->cost_ticks);
  }
  if (e.error) text += " error=" + *e.error;
  return text;
}

TEST(ChatEvents, TurnEachDataLineIntoItsEvent) {
  struct Case {
    std::string line;
    std::optional<std::string> event;  // nothing: the line is skipped
  };
  // A line counts only if it starts with "data: ", space included; "data:{...}" is skipped without
  // an error. The end marker sets both the type and the flag, hence "done done". Members are taken
  // by type: the ping row carries a delta and a message, and neither reaches the event. Missing
  // usage counts read as 0, so output_tokens 7 alone gives 0,7,0.
  const std::vector<Case> cases = {
      {"data: [DONE]", "done done"},
      {R"(data: {"type":"content_delta","delta":{"text":"Hi"}})", "content_delta delta=Hi"},
      {R"(data: {"type":"thinking_delta","delta":{"text":"hm"}})", "thinking_delta delta=hm"},
      {R"(data: {"type":"content_delta"})", "content_delta"},
      {R"(data: {"type":"content_delta","delta":null})", "content_delta"},
      {R"(data: {"type":"tool_use","id":"t1","name":"read","input":{"p":1}})", R"(tool_use tool=t1/read/{"p":1})"},
      {R"(data: {"type":"tool_use"})", "tool_use tool=//{}"},
      {R"(data: {"type":"usage","output_tokens":7})", "usage usage=0,7,0"},
      {R"(data: {"type":"usage","input_tokens":1,"output_tokens":2,"cost_ticks":30})", "usage usage=1,2,30"},
      {R"(data: {"type":"error","message":"overloaded"})", "error error=overloaded"},
      {R"(data: {"type":"error"})", "error"},
      {R"(data: {"type":"ping","delta":{"text":"x"},"message":"m"})", "ping"},
      {R"(data: {"type":"message_stop","extra":[1]})", "message_stop"},
      {"data:{\"type\":\"content_delta\"}", std::nullopt},
      {"event: message", std::nullopt},
      {": keep-alive", std::nullopt},
      {"", std::nullopt},
      {"data", std::nullopt},
  };
  for (const auto& c : cases) {
    auto event = chat_event_from_line(c.line);
    // Whether there is an event at all is settled first, because an empty expectation means a
    // skipped line and must not be dereferenced below.
    ASSERT_EQ(event.has_value(), c.event.has_value()) << c.line;
    if (event) {
      EXPECT_EQ(show(*event), *c.event) << c.line;
    }
  }
  // A line that does not decode says that it was not understood, never the decoder's words.
  const std::string shape = "(unexpected JSON)";
  // The end marker must match exactly: one trailing space or carriage return sends "[DONE]" to the
  // JSON decoder, which refuses it. A delta may be absent or null, but an empty object fails for
  // want of its text. A missing type, a fractional cost and a repeated key are refused too.
  const std::pair<std::string, std::string> bad_lines[] = {
      {"data: ", "(an empty body)"},
      {"data: [DONE] ", "(not JSON)"},
      {"data: [DONE]\r", "(not JSON)"},
      {R"(data: {"type":"content_delta","delta":{}})", shape},
      {R"(data: {"delta":{"text":"x"}})", shape},
      {R"(data: {"type":5})", shape},
      {"data: not json", "(not JSON)"},
      {R"(data: {"type":"usage","cost_ticks":1.5})", shape},
      {R"(data: {"type":"a","type":"b"})", shape},
      {"data: <html><body>Bad gateway</body></html>", "(an HTML page)"},
  };
  for (const auto& [bad, said] : bad_lines) {
    auto event = chat_event_from_line(bad);
    // A bad line becomes an event of type "error" and is not dropped like a comment line, so the
    // reader learns that something was lost.
    ASSERT_TRUE(event) << bad;
    EXPECT_EQ(event->type, "error") << bad;
    EXPECT_EQ(event->error, "parse SSE: the answer was not understood " + said) << bad;
  }
}

std::vector<std::string> read_all(ChatEventStream& stream) {
  // The loop runs until next() gives nothing, so a stream that failed to end after its last event
  // would hang the test here.
  std::vector<std::string> events;
  while (auto event = stream.next()) events.push_back(show(*event));
  return events;
}

TEST(ChatEvents, ReadBodiesSplitAnywhere) {
  // The usage line ends in two carriage returns; one left on the line is white space to JSON, so
  // the event still decodes. Reading goes on past "[DONE]", and the last line is delivered
  // although nothing terminates it, so "late" follows "done done".
  const std::string body =
      ": comment\r\n"
      "data: {\"type\":\"content_delta\",\"delta\":{\"text\":\"caf\xC3\xA9 \xE2\x82\xAC\"}}\r\n"
      "\r\n"
      "data: {\"type\":\"usage\",\"input_tokens\":2,\"output_tokens\":3,\"cost_ticks\":4}\r\r\n"
      "data: [DONE]\n"
      "data: {\"type\":\"late\"}";  // no final line feed
  const std::vector<std::string> expected = {"content_delta delta=caf\xC3\xA9 \xE2\x82\xAC", "usage usage=2,3,4",
                                             "done done", "late"};
  // The same events must come out however the bytes arrive. Pieces of one byte cut through the
  // two-byte and three-byte characters and between "\r" and "\n", so neither text nor line ends
  // may be decided piece by piece.
  std::vector<std::vector<std::string>> splits = {
      {body},
      kestrune::fakes::split_every(body, 1),
      kestrune::fakes::split_at(body, {40, 41, 57, 58, 59}),  // inside the JSON and the multi-byte characters
      kestrune::fakes::split_every(body, 7),
  };
  for (const auto& pieces : splits) {
    ServiceFixture f;
    f.server.on("POST", "/tai/v1/chat", Reply::stream(pieces).header("X-TAI-Request-Id", "r-s"));
    auto stream = chat_stream(f.client, ServiceChatRequest{"m", {ServiceChatMessage::user("hi")}});
    ASSERT_TRUE(stream) << stream.error().text();
    // The id comes from the response headers, so it can be read before the first event is.
    EXPECT_EQ(stream->meta().request_id, "r-s");
    EXPECT_EQ(read_all(*stream), expected) << pieces.size() << " pieces";
  }
}

TEST(ChatEvents, ReplacesOnlyInvalidBytes) {
  ServiceFixture f;
  // 0xFF is never valid in UTF-8, and E2 82 opens a three-byte character that the next piece does
  // not finish. Each becomes one U+FFFD, so the two bytes of the broken character give one mark
  // and not two. The literal is split after \xFF because the "b" would otherwise be read as
  // another hex digit.
  f.server.on("POST", "/tai/v1/chat",
              Reply::stream({"data: {\"type\":\"content_delta\",\"delta\":{\"text\":\"a\xFF" "b\xE2\x82",
                             "\"}}\n"}));
  auto stream = chat_stream(f.client, ServiceChatRequest{"m", {}});
  ASSERT_TRUE(stream);
  EXPECT_EQ(read_all(*stream), std::vector<std::string>{"content_delta delta=a\xEF\xBF\xBD" "b\xEF\xBF\xBD"});
}

TEST(ChatEvents, AnUnterminatedEndMarkerWithCarriageReturnIsAnError) {
  ServiceFixture f;
  // With no line feed after it the carriage return is not part of a line ending. It stays on the
  // line, and the marker no longer matches.
  f.server.on("POST", "/tai/v1/chat", Reply::stream({"data: [DONE]\r"}));
  auto stream = chat_stream(f.client, ServiceChatRequest{"m", {}});
  ASSERT_TRUE(stream);
  auto events = read_all(*stream);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].starts_with("error error=parse SSE: ")) << events[0];
}

TEST(ChatEvents, SendsOneStreamingRequestWithoutRetrying) {
  ServiceFixture f;
  f.server.on("POST", "/tai/v1/chat", Reply::json(503, R"({"error":{"code":"busy","message":"later"}})")
                                          .header("X-TAI-Request-Id", "r-b"));
  ServiceChatRequest request{"m", {ServiceChatMessage::user("hi")}};
  // The caller's false is overridden: the body checked below says "stream":true, since the reply
  // is going to be read as events.
  request.stream = false;
  auto stream = chat_stream(f.client, request);
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error().text(), "tai: 503 busy: later (request_id=r-b)");
  auto sent = f.server.requests();
  // The 503 goes straight back to the caller after a single request, and the fixture has recorded
  // no lines and no waits.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"model":"m","messages":[{"role":"user","content":"hi"}],"stream":true})");
  EXPECT_EQ(sent[0].header("Accept"), "text/event-stream");
  EXPECT_EQ(sent[0].header("content-type"), "application/json");
  EXPECT_TRUE(f.lines.empty());
  EXPECT_TRUE(f.waits.empty());
}

TEST(ChatEvents, AStreamCutShortEndsWithAnErrorEvent) {
  ServiceFixture f;
  f.server.on("POST", "/tai/v1/chat",
              Reply::stream({"data: {\"type\":\"content_delta\",\"delta\":{\"text\":\"par\"}}\n", "data: {\"ty"}).cut());
  auto stream = chat_stream(f.client, ServiceChatRequest{"m", {}});
  ASSERT_TRUE(stream);
  auto events = read_all(*stream);
  // The order matters: the whole first line, then the leftover `data: {"ty` tried as a line of its
  // own and found broken, then the connection's failure. read_all returning shows that the stream
  // ends after that.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], "content_delta delta=par");
  EXPECT_TRUE(events[1].starts_with("error error=parse SSE: "));  // the partial last line
  EXPECT_TRUE(events[2].starts_with("error error=tai: http error: ")) << events[2];
}

// A success whose body is no event stream is the service's refusal, said with its status; a
// stream that opens with a comment or another field, or says nothing, is read as a stream.
TEST(ChatEvents, ASuccessThatIsNoEventStreamIsARefusal) {
  struct Case {
    Reply reply;
    std::string refusal;  // empty: a stream, read to its events
  };
  // The opening of the body decides. A comment, a field name or an empty body makes it a stream. A
  // leading blank line settles nothing: "\nevent: message" is a stream, while "\nupstream connect
  // error" is a refusal. Bodies with an error member give an error with the status and code, and
  // the others a json error that names the status.
  const std::vector<Case> cases = {
      {Reply::json(200, R"({"error":{"code":"quota_exceeded","message":"Out of credits"}})"),
       "tai: 200 quota_exceeded: Out of credits"},
      {Reply::json(200, R"({"error":"gateway said no"})"), "tai: 200 OK: gateway said no"},
      {Reply::text(200, "<html><body>502 Bad Gateway</body></html>", "text/html"),
       "tai: json error: 200 OK: the answer was not understood (an HTML page)"},
      {Reply::text(200, "\nupstream connect error or disconnect/reset before headers"),
       "tai: json error: 200 OK: the answer was not understood (not JSON)"},
      {Reply::stream({": keep-alive\n", "data: {\"type\":\"content_delta\",\"delta\":{\"text\":\"a\"}}\n"}), ""},
      {Reply::stream({"\nevent: message\n", "data: [DONE]\n"}), ""},
      {Reply::stream({}), ""},
  };
  for (const auto& c : cases) {
    // A fresh fixture for each case gives it a server whose only reply is the one under test.
    ServiceFixture f;
    f.server.on("POST", "/tai/v1/chat", c.reply);
    auto stream = chat_stream(f.client, ServiceChatRequest{"m", {}});
    if (!c.refusal.empty()) {
      ASSERT_FALSE(stream) << c.refusal;
      EXPECT_EQ(stream.error().text(), c.refusal);
      continue;
    }
    ASSERT_TRUE(stream) << stream.error().text();
    // The empty stream passes without entering this loop: no events at all is a valid ending, not
    // an error.
    for (const auto& event : read_all(*stream)) EXPECT_FALSE(event.starts_with("error")) << event;
  }
}

TEST(ChatEvents, TheTimeOutBoundsTheWholeStream) {
  ServiceFixture f;
  f.server.on("POST", "/tai/v1/chat",
              Reply::stream({"data: {\"type\":\"content_delta\",\"delta\":{\"text\":\"a\"}}\n", "data: [DONE]\n"})
                  .pause_between(60s));
  // The client's limit is 2 seconds and the pause between the pieces 60, so the limit has to run
  // out while the body is being read. A limit that covered only the wait for the headers would let
  // "[DONE]" through.
  auto client = f.make_client("k", 2s);
  auto stream = chat_stream(client, ServiceChatRequest{"m", {}});
  ASSERT_TRUE(stream);
  auto events = read_all(*stream);
  // What arrived before the limit is kept, and the time-out follows it as an event, since
  // chat_stream has already returned a success by then.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "content_delta delta=a");
  EXPECT_TRUE(events[1].starts_with("error error=tai: http error: ")) << events[1];
}

TEST(ChatEvents, AStopTokenEndsTheStream) {
  ServiceFixture f;
  f.server.on("POST", "/tai/v1/chat",
              Reply::stream({"data: {\"type\":\"content_delta\",\"delta\":{\"text\":\"a\"}}\n", "data: [DONE]\n"})
                  .pause_between(20s));
  std::stop_source stop;
  // The token is handed over when the stream is opened and still governs the later next() calls.
  auto stream = chat_stream(f.client, ServiceChatRequest{"m", {}}, stop.get_token());
  ASSERT_TRUE(stream);
  // Reading one event first proves that the stream was running before the stop. The 20-second
  // pause then keeps "[DONE]" from arriving ahead of it.
  ASSERT_EQ(show(*stream->next()), "content_delta delta=a");
  stop.request_stop();
  // The stop shows itself as one error event, and after that the stream is over.
  auto last = stream->next();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->type, "error");
  EXPECT_FALSE(stream->next());
}

TEST(AgentEvents, TurnEachDataLineIntoItsEvent) {
  struct Case {
    std::string line;
    std::string type;
    std::string data;
  };
  // The type is taken out of the object and the other members stay as data. Unlike a chat event, a
  // line without a type is accepted and gets an empty one.
  const std::vector<Case> cases = {
      {"data: [DONE]", "done", "{}"},
      {R"(data: {"type":"search","query":"q"})", "search", R"({"query":"q"})"},
      {R"(data: {"query":"q","n":[1,{"a":null}]})", "", R"({"n":[1,{"a":null}],"query":"q"})"},
      {R"(data: {"type":"step"})", "step", "{}"},
  };
  for (const auto& c : cases) {
    auto event = agent_event_from_line(c.line);
    ASSERT_TRUE(event) << c.line;
    EXPECT_EQ(event->type, c.type) << c.line;
    // The dump writes keys in sorted order, so "n" comes before "query" although the line has them
    // the other way round.
    EXPECT_EQ(nlohmann::json(event->data).dump(), c.data) << c.line;
  }
  // The payload must be an object and its type, if there is one, a text. Anything else becomes an
  // error event in place of the agent's own.
  const std::pair<std::string, std::string> bad_lines[] = {
      {"data: ", "(an empty body)"},        {"data: [1]", "(unexpected JSON)"},
      {R"(data: {"type":3})", "(unexpected JSON)"}, {"data: {", "(not JSON)"},
      {"data: [DONE]x", "(not JSON)"},      {"data: <!doctype html>", "(an HTML page)"},
  };
  for (const auto& [bad, said] : bad_lines) {
    auto event = agent_event_from_line(bad);
    ASSERT_TRUE(event) << bad;
    EXPECT_EQ(event->type, "error");
    // An error event carries its message under the single key "error", where a chat event has a
    // member for it.
    ASSERT_EQ(event->data.size(), 1u);
    EXPECT_EQ(event->data.at("error").get<std::string>(), "parse SSE: the answer was not understood " + said) << bad;
  }
  EXPECT_FALSE(agent_event_from_line("event: step"));
  EXPECT_FALSE(agent_event_from_line("data:{}"));
}

TEST(AgentEvents, StreamsTheAgentRun) {
  ServiceFixture f;
  // Five-byte pieces cut through the prefix, the JSON and the marker, so the agent stream has to
  // join lines across pieces as the chat stream does.
  f.server.on("POST", "/tai/v1/agent",
              Reply::stream(kestrune::fakes::split_every(
                  "data: {\"type\":\"thinking\",\"text\":\"plan\"}\n\ndata: {\"type\":\"answer\",\"text\":\"42\"}\n"
                  "data: [DONE]\n",
                  5)));
  ServiceAgentRequest request;
  request.task = "research";
  request.conductor_model = "grok";
  request.max_steps = 12;
  request.system_prompt = "be thorough";
  auto stream = agent_stream(f.client, request);
  ASSERT_TRUE(stream) << stream.error().text();
  std::vector<std::string> types;
  while (auto event = stream->next()) types.push_back(event->type);
  // The end marker arrives as an event of its own, and the blank line between the first two events
  // adds none.
  EXPECT_EQ(types, (std::vector<std::string>{"thinking", "answer", "done"}));
  auto sent = f.server.requests().at(0);
  // Members that were never set, such as the session id and the workers, are left out of the body.
  EXPECT_EQ(sent.body, R"({"task":"research","conductor_model":"grok","max_steps":12,"system_prompt":"be thorough"})");
  EXPECT_EQ(sent.header("Accept"), "text/event-stream");
}

TEST(AgentEvents, ACutStreamEndsWithAnErrorEvent) {
  ServiceFixture f;
  f.server.on("POST", "/tai/v1/agent", Reply::stream({"data: {\"type\":\"step\"}\n"}).cut());
  // The braces fill members by position: the first is left empty and "t" goes to the second.
  auto stream = agent_stream(f.client, ServiceAgentRequest{{}, "t"});
  ASSERT_TRUE(stream);
  ASSERT_EQ(stream->next()->type, "step");
  // The cut falls right after a complete line, so no partial line is left over to report. One
  // error event for the connection follows the step, where the chat test above sees two.
  auto last = stream->next();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->type, "error");
  EXPECT_TRUE(last->data.at("error").get<std::string>().starts_with("tai: http error: "));
  EXPECT_FALSE(stream->next());
}

TEST(AgentRequest, WritesContextOptionsInTheirOrder) {
  ContextConfig only_clear;
  // Being set decides, not the value: false is written here, and so is -1 further down.
  only_clear.clear_thinking = false;
  EXPECT_EQ(records::to_text(only_clear), R"({"clear_thinking":false})");
  ContextConfig two;
  two.summarize_model = "small";
  two.compact_at_tokens = 120000;
  EXPECT_EQ(records::to_text(two), R"({"compact_at_tokens":120000,"summarize_model":"small"})");
  ContextConfig all;
  // The members are assigned out of order on purpose, so the expected text can come only from the
  // record's own fixed order.
  all.summarize_strategy = "rolling";
  all.keep_recent_tool_results = -1;
  all.summarize_model = "s";
  all.clear_thinking = true;
  all.compact_at_tokens = 5;
  EXPECT_EQ(records::to_text(all), R"({"compact_at_tokens":5,"keep_recent_tool_results":-1,"clear_thinking":true,)"
                                   R"("summarize_strategy":"rolling","summarize_model":"s"})");

  ServiceAgentRequest request;
  request.task = "t";
  EXPECT_EQ(records::to_text(request), R"({"task":"t"})");
  // A config that is set but has nothing in it is written as {}, while the request above, with
  // none set, leaves the key out.
  request.context_config = ContextConfig{};
  request.session_id = "s1";
  // The worker's second and fourth members are empty and vanish from its JSON, leaving name and
  // tier.
  request.workers = std::vector<ServiceAgentWorker>{{"w", {}, "fast", {}}};
  EXPECT_EQ(records::to_text(request),
            R"({"session_id":"s1","task":"t","workers":[{"name":"w","tier":"fast"}],"context_config":{}})");
}

}  // namespace
}  // namespace trellion::sdk
