// The AgentMessage envelope and its ten records: written forms, both readers' texts, the array
// forms and the nesting limit.

#include <gtest/gtest.h>

#include "tx_brivel_core/messages.h"

namespace tx_brivel_core {
namespace {

// Pins the JSON forms of AgentMessage through two readers, one working on text and one on an
// already parsed value, whose errors differ mainly in that text errors carry a position. The two
// helpers read a message and write it back with to_json, returning either "ok " and the rewritten
// text or the error. One string comparison thus covers acceptance, decoded content and wording.
// Later tests add the written forms, round trips through both forms and the faults of single
// records.
std::string from_text(std::string_view text) {
  auto message = AgentMessage::from_json(text);
  return message ? "ok " + AgentMessage::to_json(*message) : message.error();
}
// The text is parsed into a tree first, so input must be valid JSON here: nlohmann's parse throws
// on anything else. Key order and repeated keys are gone before from_value sees the message.
std::string from_value(std::string_view text) {
  auto message = AgentMessage::from_value(nlohmann::json::parse(text));
  return message ? "ok " + AgentMessage::to_json(*message) : message.error();
}

const std::string kTask = R"({"task_id":"t1","prompt":"do it"})";
// This tail ends each unknown-variant error, and its order is part of the expected text.
const std::string kVariants =
    "expected one of `Task`, `Event`, `Result`, `PermissionRequest`, `PermissionResponse`, `StatusQuery`, "
    "`StatusReport`, `VoiceChunk`, `ToolProxyRequest`, `ToolProxyResponse`";

TEST(AgentMessageEnvelope, ReadersTable) {
  struct Case {
    std::string input;
    std::string text;
    std::string value;  // empty: same as text without a position
  };
  // Output puts type before data whatever order the input had, so the accepted object forms of the
  // task share this one result.
  const std::string ok_task = "ok {\"type\":\"Task\",\"data\":" + kTask + "}";
  // Unknown keys are skipped, names match by case, and an escaped letter in the type counts as the
  // letter. The type may also be a map from the name to null, and the message may be a two-element
  // array of type and data. The readers part ways on a numeric type, where the text reader only
  // says "expected value", and on a third array element: the text reader stops at it, column 19,
  // while the value reader reports length 3.
  const std::vector<Case> cases = {
      {R"({"type":"Task","data":)" + kTask + "}", ok_task, ok_task},
      {R"({"data":)" + kTask + R"(,"type":"Task"})", ok_task, ok_task},
      {R"({"v":1,"type":"Task","x":[1,{"y":2}],"data":)" + kTask + R"(,"z":null})", ok_task, ok_task},
      {R"({"type":"T\u0061sk","data":)" + kTask + "}", ok_task, ok_task},
      {R"({"type":{"Task":null},"data":)" + kTask + "}", ok_task, ok_task},
      {R"({"type":"AgentTask","data":)" + kTask + "}",
       "unknown variant `AgentTask`, " + kVariants + " at line 1 column 19", "unknown variant `AgentTask`, " + kVariants},
      {R"({"type":"task","data":{}})", "unknown variant `task`, " + kVariants + " at line 1 column 14",
       "unknown variant `task`, " + kVariants},
      {R"({"type":"Task"})", "missing field `data` at line 1 column 15", "missing field `data`"},
      {R"({"data":)" + kTask + "}", "missing field `type` at line 1 column 42", "missing field `type`"},
      {"{}", "missing field `type` at line 1 column 2", "missing field `type`"},
      {R"({"Type":"Task","data":)" + kTask + "}", "missing field `type` at line 1 column 56", "missing field `type`"},
      {R"({"type":"Task","data":null})", "invalid type: null, expected struct AgentTask at line 1 column 26",
       "invalid type: null, expected struct AgentTask"},
      {R"({"type":{"Task":1},"data":{}})", "invalid type: integer `1`, expected unit at line 1 column 17",
       "invalid type: integer `1`, expected unit"},
      {R"({"type":5,"data":{}})", "expected value at line 1 column 9",
       "invalid type: integer `5`, expected string or map"},
      {R"(["Event",{"task_id":"t","seq":1,"event_type":"e","payload":null}])",
       R"(ok {"type":"Event","data":{"task_id":"t","seq":1,"event_type":"e","payload":null}})", ""},
      {"[]", "invalid length 0, expected adjacently tagged enum AgentMessage at line 1 column 2",
       "invalid length 0, expected adjacently tagged enum AgentMessage"},
      {R"(["Event"])", "invalid length 1, expected adjacently tagged enum AgentMessage at line 1 column 9",
       "invalid length 1, expected adjacently tagged enum AgentMessage"},
      {R"([5,{}])", "invalid type: integer `5`, expected variant identifier at line 1 column 2",
       "invalid type: integer `5`, expected variant identifier"},
      {R"(["StatusQuery",{},1])", "trailing characters at line 1 column 19",
       "invalid length 3, expected fewer elements in array"},
      {R"("Task")", "invalid type: string \"Task\", expected adjacently tagged enum AgentMessage at line 1 column 6",
       "invalid type: string \"Task\", expected adjacently tagged enum AgentMessage"},
      {R"({"type":"StatusQuery","data":{}})" "\n", R"(ok {"type":"StatusQuery","data":{}})", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(from_text(c.input), c.text) << c.input;
    // The two rows with an empty value column are accepted ones, where both readers give the same
    // result; rows with a position in the text spell out both columns.
    EXPECT_EQ(from_value(c.input), c.value.empty() ? c.text : c.value) << c.input;
  }
}

TEST(AgentMessageEnvelope, TextOnlyFaults) {
  // These faults exist only in text, since a parsed tree keeps one entry per key and the others do
  // not parse at all. The position is the end of the repeated key: in {"type":"Task","type" the
  // second closing quote is column 21. The third row shows that a repeat is still caught after
  // both parts have been read.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"type":"Task","type":"Task","data":{}})", "duplicate field `type` at line 1 column 21"},
      {R"({"data":{},"data":{},"type":"Task"})", "duplicate field `data` at line 1 column 17"},
      {R"({"type":"Task","data":)" + kTask + R"(,"type":"Task"})", "duplicate field `type` at line 1 column 62"},
      {R"({"type":"StatusQuery","data":{}}{})", "trailing characters at line 1 column 33"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& [input, text] : cases) EXPECT_EQ(from_text(input), text) << input;
}

TEST(AgentMessageEnvelope, NestingLimit) {
  // Builds a task whose params hold the given number of arrays, one inside the other.
  const auto nested = [](int arrays) {
    return R"({"type":"Task","data":{"task_id":"t","prompt":"p","params":)" + std::string(arrays, '[') +
           std::string(arrays, ']') + "}}";
  };
  // The message and its record count as two levels.
  EXPECT_TRUE(AgentMessage::from_json(nested(125)));
  // With those two levels, 126 arrays make a depth of 128, the first to be refused, while 125 make
  // 127 and pass.
  auto too_deep = AgentMessage::from_json(nested(126));
  ASSERT_FALSE(too_deep);
  // Only the start is compared, which leaves the position in the message open.
  EXPECT_TRUE(too_deep.error().starts_with("recursion limit exceeded")) << too_deep.error();
}

TEST(AgentMessageRecords, WrittenForms) {
  // The last field has no value, so its key is left out of the output instead of being written as
  // null.
  AgentResult result{"t", true, "done", std::nullopt};
  AgentMessage message = result;
  EXPECT_EQ(AgentMessage::to_json(message), R"({"type":"Result","data":{"task_id":"t","success":true,"response":"done"}})");
  // nlohmann::json keeps object keys sorted, so data comes before type here, whereas to_json
  // writes the record's own field order.
  EXPECT_EQ(AgentMessage::to_value(message)->dump(),
            R"({"data":{"response":"done","success":true,"task_id":"t"},"type":"Result"})");
  // Zero is a value and is written; only the two empty optional fields disappear.
  EXPECT_EQ(AgentMessage::to_json(StatusReport{std::nullopt, "Desk \"1\"", 0, 0, std::nullopt}),
            R"({"type":"StatusReport","data":{"device_name":"Desk \"1\"","active_sessions":0,"uptime_secs":0}})");
  EXPECT_EQ(AgentMessage::to_json(StatusQuery{}), R"({"type":"StatusQuery","data":{}})");
  // A false remember is written out too, although a reader may do without it.
  EXPECT_EQ(AgentMessage::to_json(PermissionResponse{"r", true, false}),
            R"({"type":"PermissionResponse","data":{"request_id":"r","approved":true,"remember":false}})");
  // An empty params object is present and must be kept, unlike the two fields before it that have
  // no value.
  AgentTask task{"t", "p", std::nullopt, std::nullopt, nlohmann::json::object()};
  EXPECT_EQ(AgentMessage::to_json(task), R"({"type":"Task","data":{"task_id":"t","prompt":"p","params":{}}})");
  // Round trips through both forms.
  const std::vector<AgentMessage> all = {
      AgentTask{"t", "p", "m", "/s", nlohmann::json{{"b", 1}, {"a", 2}}},
      AgentEvent{"t", 18446744073709551615ull, "agent-text-delta", nullptr},
      AgentResult{"t", false, std::nullopt, "bad"},
      PermissionRequest{"r", "t", "bash", "runs", "ls", true},
      PermissionResponse{"r", false, true},
      StatusQuery{"q"},
      StatusReport{"q", "n", 4294967295u, 7, nlohmann::json::array({1})},
      VoiceChunk{"s", 4294967295u, "AAAA", 24000, 255, true},
      ToolProxyRequest{"r", "read_file", R"({"path":"a"})", ""},
      ToolProxyResponse{"r", true, ""},
  };
  // The list takes in the largest numbers of each width, 18446744073709551615, 4294967295 and 255,
  // to show that none is narrowed or turned into a floating point number. The event's null payload
  // must come back as null and not count as missing.
  for (const auto& m : all) {
    auto text = AgentMessage::to_json(m);
    EXPECT_TRUE(text.starts_with("{\"type\":")) << text;
    EXPECT_EQ(AgentMessage::from_json(text).value(), m) << text;
    auto value = AgentMessage::to_value(m).value();
    // The sorted keys show that to_value builds an ordinary tree, and from_value must therefore
    // accept data ahead of type.
    EXPECT_TRUE(value.dump().starts_with("{\"data\":")) << value.dump();
    EXPECT_EQ(AgentMessage::from_value(value).value(), m) << value.dump();
  }
}

TEST(AgentMessageRecords, RecordReadersTable) {
  struct Case {
    std::string message;
    std::string outcome;  // from a value
  };
  // Null in an optional field reads as no value, but a missing required key is named, so an empty
  // StatusReport reports device_name and not its optional first field. Numbers must fit their
  // width: 256 is one too many for channels and 4294967296 for seq. Too few array elements name
  // the record, while too many give a different text. remember alone may be left off, as a key or
  // as the last element, and becomes false; being a plain boolean it still refuses null.
  const std::vector<Case> cases = {
      {R"({"type":"Task","data":{"task_id":"t","prompt":"p","model":null,"sandbox_path":null}})",
       R"(ok {"type":"Task","data":{"task_id":"t","prompt":"p"}})"},
      {R"({"type":"Task","data":{}})", "missing field `task_id`"},
      {R"({"type":"Task","data":["t","p",null,null,null]})", R"(ok {"type":"Task","data":{"task_id":"t","prompt":"p"}})"},
      // The array form needs every element, the optional ones too (null for none).
      {R"({"type":"Task","data":["t","p"]})", "invalid length 2, expected struct AgentTask with 5 elements"},
      {R"({"type":"Task","data":["t"]})", "invalid length 1, expected struct AgentTask with 5 elements"},
      {R"({"type":"Result","data":["t",true,"done"]})", "invalid length 3, expected struct AgentResult with 4 elements"},
      {R"({"type":"Result","data":["t",true,"done",null]})",
       R"(ok {"type":"Result","data":{"task_id":"t","success":true,"response":"done"}})"},
      {R"({"type":"Event","data":{"task_id":"t","seq":1,"event_type":"e"}})", "missing field `payload`"},
      {R"({"type":"Event","data":{"task_id":"t","event_type":"e","payload":1}})", "missing field `seq`"},
      {R"({"type":"Event","data":{"task_id":"t","seq":-1,"event_type":"e","payload":1}})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"type":"Event","data":["t",1,"e"]})", "invalid length 3, expected struct AgentEvent with 4 elements"},
      {R"({"type":"Event","data":["t",1,"e",{},5]})", "invalid length 5, expected 4 elements in sequence"},
      {R"({"type":"VoiceChunk","data":{"stream_id":"s","seq":1,"data":"d","sample_rate":1,"channels":256,"final_chunk":true}})",
       "invalid value: integer `256`, expected u8"},
      {R"({"type":"VoiceChunk","data":{"stream_id":"s","seq":4294967296,"data":"d","sample_rate":1,"channels":1,"final_chunk":true}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"type":"VoiceChunk","data":{"stream_id":"s","seq":1,"data":"d","sample_rate":1,"channels":1}})",
       "missing field `final_chunk`"},
      {R"({"type":"StatusQuery","data":[null]})", R"(ok {"type":"StatusQuery","data":{}})"},
      {R"({"type":"StatusQuery","data":[]})", "invalid length 0, expected struct StatusQuery with 1 element"},
      {R"({"type":"StatusReport","data":[null,"n",1,2,null]})",
       R"(ok {"type":"StatusReport","data":{"device_name":"n","active_sessions":1,"uptime_secs":2}})"},
      {R"({"type":"StatusReport","data":[null,"n",1,2]})", "invalid length 4, expected struct StatusReport with 5 elements"},
      {R"({"type":"StatusReport","data":{}})", "missing field `device_name`"},
      {R"({"type":"StatusReport","data":{"device_name":"n","active_sessions":1.5,"uptime_secs":0}})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"type":"ToolProxyRequest","data":{"request_id":"r","tool_name":"t","arguments":{},"sandbox_path":""}})",
       "invalid type: map, expected a string"},
      {R"({"type":"ToolProxyRequest","data":{"tool_name":"t","arguments":""}})", "missing field `request_id`"},
      {R"({"type":"ToolProxyRequest","data":{"request_id":"r","tool_name":"t","arguments":""}})",
       "missing field `sandbox_path`"},
      {R"({"type":"ToolProxyRequest","data":["r","t",""]})",
       "invalid length 3, expected struct ToolProxyRequest with 4 elements"},
      {R"({"type":"ToolProxyResponse","data":{"request_id":"r","result":""}})", "missing field `success`"},
      {R"({"type":"PermissionRequest","data":{"request_id":"r","task_id":"t","tool_name":"x","description":"d"}})",
       "missing field `high_risk`"},
      {R"({"type":"PermissionRequest","data":["r","t","x","d"]})",
       "invalid length 4, expected struct PermissionRequest with 6 elements"},
      {R"({"type":"PermissionResponse","data":{"request_id":"r","approved":true}})",
       R"(ok {"type":"PermissionResponse","data":{"request_id":"r","approved":true,"remember":false}})"},
      {R"({"type":"PermissionResponse","data":["r",true]})",
       R"(ok {"type":"PermissionResponse","data":{"request_id":"r","approved":true,"remember":false}})"},
      {R"({"type":"PermissionResponse","data":["r"]})",
       "invalid length 1, expected struct PermissionResponse with 3 elements"},
      {R"({"type":"PermissionResponse","data":{"request_id":"r","approved":true,"remember":null}})",
       "invalid type: null, expected a boolean"},
  };
  // The rows go through the value reader alone, so no outcome carries a line and column.
  for (const auto& c : cases) EXPECT_EQ(from_value(c.message), c.outcome) << c.message;
  // From text a repeated record key is refused even after a null.
  EXPECT_EQ(from_text(R"({"type":"StatusQuery","data":{"request_id":null,"request_id":"x"}})"),
            "duplicate field `request_id` at line 1 column 60");
  // The value reader calls the same input "invalid length 5"; the text reader instead stops where
  // the fifth element begins, at column 38.
  EXPECT_EQ(from_text(R"({"type":"Event","data":["t",1,"e",{},5]})"), "trailing characters at line 1 column 38");
}

}  // namespace
}  // namespace tx_brivel_core
