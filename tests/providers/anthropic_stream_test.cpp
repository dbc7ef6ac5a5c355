// The Anthropic stream reader and the "data: " line mode under it, split at every byte.

#include <gtest/gtest.h>

#include "net/sse_lines.h"
#include "providers/anthropic/stream_reader.h"
#include "provider_support.h"

namespace kestrune::providers::anthropic {
namespace {

using nlohmann::json;

std::expected<StreamedTurn, std::string> read_pieces(const std::vector<std::string>& pieces) {
  net::SseDataLines lines;
  MessageStreamReader reader;
  for (const auto& piece : pieces) {
    lines.feed(piece);
    while (auto payload = lines.next()) reader.handle_payload(*payload);
  }
  return reader.finish();
}

// A turn with thinking and its signature in two pieces, text, a tool call whose input arrives in
// two fragments split inside a member name, and a code-execution result carrying a file id.
const std::string kRichStream =
    "event: message_start\r\n"
    "data: {\"type\":\"message_start\",\"message\":{\"id\":\"msg_1\",\"container\":{\"id\":\"cont_1\"},"
    "\"usage\":{\"input_tokens\":10,\"cache_read_input_tokens\":3}}}\r\n\r\n"
    "data: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"thinking\"}}\n"
    "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"thinking_delta\",\"thinking\":\"hmm \\u00e9\"}}\n"
    "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"signature_delta\",\"signature\":\"si\"}}\n"
    "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"signature_delta\",\"signature\":\"g\"}}\n"
    "data: {\"type\":\"content_block_stop\",\"index\":0}\n"
    "  data: {\"type\":\"content_block_start\",\"index\":1,\"content_block\":{\"type\":\"text\",\"text\":\"ignored\"}}\n"
    "data: [DONE]\n"
    "data: {\"type\":\"content_block_delta\",\"index\":1,\"delta\":{\"type\":\"text_delta\",\"text\":\"héllo €\"}}\n"
    "data:{\"type\":\"content_block_delta\",\"index\":1,\"delta\":{\"type\":\"text_delta\",\"text\":\"skipped\"}}\n"
    "data: {\"type\":\"content_block_start\",\"index\":2,\"content_block\":{\"type\":\"tool_use\",\"id\":\"tu_1\",\"name\":\"read_file\",\"input\":{\"z\":1}}}\n"
    "data: {\"type\":\"content_block_delta\",\"index\":2,\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"{\\\"pa\"}}\n"
    "data: {\"type\":\"content_block_delta\",\"index\":2,\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"th\\\":\\\"a.txt\\\"}\"}}\n"
    "data: {\"type\":\"content_block_stop\",\"index\":2}\n"
    "data: {\"type\":\"content_block_start\",\"index\":3,\"content_block\":{\"type\":\"bash_code_execution_tool_result\",\"tool_use_id\":\"x\",\"content\":{\"content\":[{\"file_id\":\"f1\"}]}}}\n"
    "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":null},\"usage\":{\"output_tokens\":25}}\n"
    "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"tool_use\"},\"usage\":{\"output_tokens\":40}}\n"
    "data: {\"type\":\"message_stop\"}\n";

void expect_rich_turn(const StreamedTurn& turn) {
  EXPECT_EQ(turn.id, "msg_1");
  EXPECT_EQ(turn.container_id, "cont_1");
  EXPECT_EQ(turn.input_tokens, 10u);
  EXPECT_EQ(turn.cache_read_input_tokens, 3u);
  EXPECT_EQ(turn.cache_creation_input_tokens, 0u);
  EXPECT_EQ(turn.output_tokens, 40u);
  EXPECT_EQ(turn.stop_reason, "tool_use");
  ASSERT_EQ(turn.blocks.size(), 4u);
  for (const auto& block : turn.blocks) ASSERT_TRUE(block);
  EXPECT_EQ(turn.blocks[0]->block, json({{"type", "thinking"}, {"thinking", "hmm é"}, {"signature", "sig"}}));
  EXPECT_EQ(turn.blocks[1]->text(), "héllo €");
  const auto& tool = *turn.blocks[2];
  EXPECT_EQ(tool.block["input"], json({{"path", "a.txt"}}));
  EXPECT_TRUE(tool.complete);
  EXPECT_EQ(turn.blocks[3]->type, "bash_code_execution_tool_result");
}

TEST(AnthropicStreamReader, ReadsAWholeTurnSplitAtEveryByte) {
  auto whole = read_pieces({kRichStream});
  ASSERT_TRUE(whole) << whole.error();
  expect_rich_turn(*whole);
  auto bytewise = read_pieces(fakes::split_every(kRichStream, 1));
  ASSERT_TRUE(bytewise) << bytewise.error();
  expect_rich_turn(*bytewise);
  for (std::size_t cut = 1; cut < kRichStream.size(); cut += 7) {
    auto split = read_pieces(fakes::split_at(kRichStream, {cut}));
    ASSERT_TRUE(split) << cut;
    expect_rich_turn(*split);
  }
}

TEST(AnthropicStreamReader, AssemblesContentTextsCallsAndHooks) {
  auto turn = read_pieces({kRichStream});
  ASSERT_TRUE(turn);
  testing::Recorder recorder;
  auto request = recorder.request("claude-x");
  auto assembled = assemble_turn(*turn, request);
  EXPECT_EQ(assembled.content[0], json({{"type", "thinking"}, {"thinking", "hmm é"}, {"signature", "sig"}}));
  // The result answers a call this conversation never sent: it does not go back alone.
  EXPECT_EQ(assembled.content.size(), 3u);
  EXPECT_EQ(assembled.texts, std::vector<std::string>{"héllo €"});
  ASSERT_EQ(assembled.tool_calls.size(), 1u);
  EXPECT_EQ(assembled.tool_calls[0].id, "tu_1");
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"text:héllo €"}));
  testing::Recorder after_call;
  auto answered = assemble_turn(*turn, after_call.request("claude-x"), {"x"});
  EXPECT_EQ(answered.content[3]["type"], "bash_code_execution_tool_result");
  EXPECT_EQ(after_call.events, (std::vector<std::string>{"text:héllo €", "file:f1"}));
}

std::string events(std::vector<std::string> lines) {
  std::string out;
  for (auto& line : lines) out += "data: " + line + "\n";
  return out + "data: {\"type\":\"message_stop\"}\n";
}

TEST(AnthropicStreamReader, EdgeCasesOfIndicesAndFragments) {
  // A start at index 2 into an empty list leaves two empty places, filled by nothing; a kind
  // the reader does not know is kept as it came.
  auto gaps = read_pieces({events({R"({"type":"content_block_start","index":2,"content_block":{"type":"text"}})",
                                   R"({"type":"content_block_start","index":3,"content_block":{"type":"image"}})",
                                   R"({"type":"content_block_start","index":4,"content_block":{"type":"tool_use","id":"t","name":"n"}})",
                                   R"({"type":"content_block_delta","index":1.0,"delta":{"type":"text_delta","text":"x"}})",
                                   R"({"type":"content_block_stop","index":4})"})});
  ASSERT_TRUE(gaps);
  ASSERT_EQ(gaps->blocks.size(), 5u);
  EXPECT_FALSE(gaps->blocks[0]);
  EXPECT_FALSE(gaps->blocks[1]);
  EXPECT_EQ(gaps->blocks[3]->block, json({{"type", "image"}}));
  // The fraction index falls back to the current block, the tool call, which takes no text.
  EXPECT_EQ(gaps->blocks[2]->text(), "");
  EXPECT_EQ(gaps->blocks[4]->block["input"], json::object());
  EXPECT_FALSE(gaps->blocks[4]->block.contains("text"));

  // Indices far past the end are ignored rather than filled with placeholders.
  auto far = read_pieces({events({R"({"type":"content_block_start","index":2000000000,"content_block":{"type":"text"}})",
                                  R"({"type":"content_block_start","index":-1,"content_block":{"type":"text"}})"})});
  ASSERT_TRUE(far);
  EXPECT_TRUE(far->blocks.empty());

  // Half an object is not JSON: the input stays empty; a signature without thinking is dropped.
  auto half = read_pieces({events({R"({"type":"content_block_start","index":0,"content_block":{"type":"tool_use"}})",
                                   R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"{\"pa"}})",
                                   R"({"type":"content_block_delta","index":0,"delta":{"type":"signature_delta","signature":"s"}})",
                                   R"({"type":"content_block_stop","index":0})"})});
  ASSERT_TRUE(half);
  EXPECT_EQ(half->blocks[0]->block["input"], json::object());
  // ...and an unfinished input is no call at all.
  EXPECT_FALSE(half->blocks[0]->complete);
  EXPECT_TRUE(gaps->blocks[4]->complete);
  testing::Recorder recorder;
  EXPECT_TRUE(assemble_turn(*half, recorder.request("claude-x")).tool_calls.empty());

  // Usage counts are replaced, not added; a last line cut short is not read.
  auto usage = read_pieces({events({R"({"type":"message_start","message":{"usage":{"input_tokens":10}}})",
                                    R"({"type":"message_delta","usage":{"output_tokens":25}})"}) +
                            "data: {\"type\":\"message_delta\",\"usage\":{\"output_tokens\":99"});
  ASSERT_TRUE(usage);
  EXPECT_EQ(usage->input_tokens, 10u);
  EXPECT_EQ(usage->output_tokens, 25u);
}

// A skill's turn as the service streams it: the container's calls ("server_tool_use") and their
// results, whose kinds the reader has no model of, between texts, one of them empty and one of
// white space alone, and a call of one of our tools.
const std::vector<std::string> kContainerTurn = {
    R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})",
    R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Building the deck."}})",
    R"({"type":"content_block_stop","index":0})",
    R"({"type":"content_block_start","index":1,"content_block":{"type":"server_tool_use","id":"srvtoolu_1","name":"bash_code_execution","input":{}}})",
    R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"{\"comm"}})",
    R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"and\":\"python make.py\"}"}})",
    R"({"type":"content_block_stop","index":1})",
    R"({"type":"content_block_start","index":2,"content_block":{"type":"bash_code_execution_tool_result","tool_use_id":"srvtoolu_1","content":{"type":"bash_code_execution_result","stdout":"ok","stderr":"","return_code":0,"content":[{"type":"bash_code_execution_output","file_id":"file_9"}]}}})",
    R"({"type":"content_block_stop","index":2})",
    R"({"type":"content_block_start","index":3,"content_block":{"type":"text","text":""}})",
    R"({"type":"content_block_stop","index":3})",
    R"({"type":"content_block_start","index":4,"content_block":{"type":"server_tool_use","id":"srvtoolu_2","name":"text_editor_code_execution","input":{}}})",
    R"({"type":"content_block_delta","index":4,"delta":{"type":"input_json_delta","partial_json":"{\"command\":\"view\",\"path\":\"make.py\"}"}})",
    R"({"type":"content_block_stop","index":4})",
    R"({"type":"content_block_start","index":5,"content_block":{"type":"text_editor_code_execution_tool_result","tool_use_id":"srvtoolu_2","content":{"type":"text_editor_code_execution_result","file_type":"text","content":"x = 1","numLines":1,"startLine":1,"totalLines":1}}})",
    R"({"type":"content_block_stop","index":5})",
    R"({"type":"content_block_start","index":6,"content_block":{"type":"text","text":""}})",
    R"({"type":"content_block_delta","index":6,"delta":{"type":"text_delta","text":"\n\n"}})",
    R"({"type":"content_block_stop","index":6})",
    R"({"type":"content_block_start","index":7,"content_block":{"type":"tool_use","id":"toolu_3","name":"read_file","input":{}}})",
    R"({"type":"content_block_delta","index":7,"delta":{"type":"input_json_delta","partial_json":"{\"path\":\"a\"}"}})",
    R"({"type":"content_block_stop","index":7})",
    R"({"type":"message_delta","delta":{"stop_reason":"tool_use"},"usage":{"output_tokens":9}})",
    R"({"type":"message_stop"})"};

TEST(AnthropicStreamReader, EveryBlockGoesBackAsItCameAndNoneOfItsGaps) {
  const json expected = json::parse(R"([
    {"type":"text","text":"Building the deck."},
    {"type":"server_tool_use","id":"srvtoolu_1","name":"bash_code_execution","input":{"command":"python make.py"}},
    {"type":"bash_code_execution_tool_result","tool_use_id":"srvtoolu_1","content":{"type":"bash_code_execution_result","stdout":"ok","stderr":"","return_code":0,"content":[{"type":"bash_code_execution_output","file_id":"file_9"}]}},
    {"type":"server_tool_use","id":"srvtoolu_2","name":"text_editor_code_execution","input":{"command":"view","path":"make.py"}},
    {"type":"text_editor_code_execution_tool_result","tool_use_id":"srvtoolu_2","content":{"type":"text_editor_code_execution_result","file_type":"text","content":"x = 1","numLines":1,"startLine":1,"totalLines":1}},
    {"type":"tool_use","id":"toolu_3","name":"read_file","input":{"path":"a"}}])");
  struct Case {
    std::string name;
    std::vector<std::string> events;
    json content;  // what goes back
    std::vector<std::string> reported;
  };
  auto without = [](std::vector<std::string> events, std::size_t at) {
    events.erase(events.begin() + static_cast<std::ptrdiff_t>(at));
    return events;
  };
  auto with = [](std::vector<std::string> events, std::size_t at, std::string event) {
    events.insert(events.begin() + static_cast<std::ptrdiff_t>(at), std::move(event));
    return events;
  };
  json no_first_call = expected;
  no_first_call.erase(1);
  no_first_call.erase(1);
  std::vector<Case> cases{
      {"whole turn", kContainerTurn, expected,
       {"text:Building the deck.", "file:file_9"}},
      // A delta of a kind nobody knows leaves the call unknown: neither it nor its result goes back.
      {"unknown delta", with(kContainerTurn, 5,
                             R"({"type":"content_block_delta","index":1,"delta":{"type":"future_delta","x":1}})"),
       no_first_call, {"text:Building the deck."}},
      // A call whose argument text never parses is no call the service sent.
      {"broken input", without(kContainerTurn, 5), no_first_call, {"text:Building the deck."}}};
  for (const auto& c : cases) {
    MessageStreamReader reader;
    for (const auto& payload : c.events) reader.handle_payload(payload);
    auto turn = reader.finish();
    ASSERT_TRUE(turn) << c.name;
    testing::Recorder recorder;
    auto assembled = assemble_turn(*turn, recorder.request("claude-x"));
    EXPECT_EQ(assembled.content, c.content) << c.name;
    EXPECT_EQ(recorder.events, c.reported) << c.name;
    ASSERT_EQ(assembled.tool_calls.size(), 1u) << c.name;
    EXPECT_EQ(assembled.tool_calls[0].input, json({{"path", "a"}})) << c.name;
    EXPECT_EQ(assembled.texts, std::vector<std::string>{"Building the deck."}) << c.name;
  }
}

TEST(AnthropicStreamReader, ErrorEventsAndMissingStopFailTheRead) {
  auto error = read_pieces({events({R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"})});
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error(), "Stream error: Overloaded");
  auto cut = read_pieces({"data: {\"type\":\"message_start\",\"message\":{}}\n"});
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("Stream error: "));
  auto empty = read_pieces({"data: {\"type\":\"message_stop\"}\n"});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->stop_reason, "end_turn");
  EXPECT_TRUE(empty->blocks.empty());
}

TEST(SseDataLines, CarriesASplitCharacterAndTakesTheLastLineOnlyAtTheEnd) {
  const std::string text = "data: {\"t\":\"é€😀\"}\r\ndata:{\"skip\":1}\nevent: x\ndata: [DONE]\ndata: last é";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    net::SseDataLines lines;
    for (const auto& piece : fakes::split_at(text, {cut})) lines.feed(piece);
    auto first = lines.next();
    ASSERT_TRUE(first) << cut;
    EXPECT_EQ(*first, "{\"t\":\"é€😀\"}") << cut;
    EXPECT_FALSE(lines.next()) << cut;
    lines.finish();
    EXPECT_EQ(lines.next(), "last é") << cut;
    EXPECT_FALSE(lines.next()) << cut;
  }
  // A body cut inside a character ends in the replacement character, never in half a one.
  net::SseDataLines cut_character;
  cut_character.feed("data: \xC3");
  cut_character.finish();
  EXPECT_EQ(cut_character.next(), "\xEF\xBF\xBD");
  net::SseDataLines invalid;
  invalid.feed("data: a\xFF" "b\n");
  EXPECT_EQ(invalid.next(), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace kestrune::providers::anthropic
