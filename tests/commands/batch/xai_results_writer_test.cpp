// xAI results pages written straight into the answer's form beside the same pages parsed, their
// rows decoded and written by the records writer: the same bytes, rows, usage and token, or the
// page left to the parsing road with nothing added.

#include <gtest/gtest.h>

#include "commands/batch/batch_usage.h"
#include "commands/batch/batch_wire.h"
#include "commands/batch/xai_batches.h"
#include "commands/batch/xai_results_writer.h"
#include "records/records.h"

namespace kestrune::commands::batch {
namespace {

// What the parsing road makes of a page: each side's rows written and joined, the usage, the token.
struct Parsed {
  std::string succeeded, failed;
  BatchUsage usage;
  std::optional<std::string> token;
};

std::optional<Parsed> parse_page(const std::string& body) {
  auto page = parse_body(body);
  if (!page) return std::nullopt;
  Parsed out;
  for (const auto* key : {"succeeded", "failed"}) {
    if (!page->is_object()) continue;
    const auto rows = page->find(key);
    if (rows == page->end() || !rows->is_array()) continue;
    const bool succeeded = key == std::string_view("succeeded");
    std::string& into = succeeded ? out.succeeded : out.failed;
    for (auto& item : *rows) {
      const BatchResult row = xai_batch_row(std::move(item));
      if (!into.empty()) into += ',';
      into += records::to_text(row);
      if (succeeded) add_result_usage(row, out.usage);
    }
  }
  out.token = text_at(*page, "pagination_token");
  return out;
}

std::string page_of(const std::string& rows, const std::string& rest = R"(,"pagination_token":"t")") {
  return R"({"succeeded":[)" + rows + "]" + rest + "}";
}
std::string answer_row(const std::string& response) {
  return R"({"batch_request_id":"r","response":)" + response + "}";
}

enum class Road { written, parsed, either };

struct Case {
  const char* what;
  std::string body;
  Road road;
};

TEST(XaiResultsWriter, WritesWhatParsingAndWritingAgainGives) {
  const std::vector<Case> cases = {
      // strings
      {"escapes", page_of(answer_row(R"({"s":"a\"b\\c\/d\b\f\n\r\t","k\"ey\n":"x"})")), Road::written},
      {"unicode escapes", page_of(answer_row(R"(["\u00e9\u20AC\ud83d\ude00","\u0000\u001f\u007f","\u2028\u2029"])")),
       Road::written},
      {"raw unicode", page_of(answer_row("[\"é€😀\",\"\x7f\",\"\u2028\"]")), Road::written},
      {"long texts", page_of(answer_row(R"({"0123456789\"abcdef":["0123456789abcdef\"0123456789",)"
                                        R"("0123456789abcdef\\0123456789","0123456789abcdefghij\n","0123456789abcdefgh",)"
                                        R"("01234567\u0001","0123456789abcdé€😀0123456789"],"0123456789abcdefg":1})")),
       Road::written},
      {"a raw control byte in a long text", page_of(answer_row("\"0123456789abcdef\x01ghij\"")), Road::parsed},
      {"many keys", [] {
         std::string members;
         for (int i = 40; i > 0; --i) members += (members.empty() ? "\"k" : ",\"k") + std::to_string(i % 37) + "\":" + std::to_string(i);
         return page_of(answer_row("{" + members + "}"));
       }(),
       Road::written},
      {"an escape that ends a text", page_of(answer_row(R"(["a\\","\"","\\\""])")), Road::written},
      // numbers
      {"integers", page_of(answer_row("[0,-0,42,-17,9223372036854775807,9223372036854775808,18446744073709551615,"
                                      "-9223372036854775808]")),
       Road::written},
      {"integers beyond 64 bits", page_of(answer_row("[18446744073709551616,-9223372036854775809,"
                                                     "123456789012345678901234567890]")),
       Road::written},
      {"floats", page_of(answer_row("[0.1,1e300,-0.0,0.0,1.0,2.5,1e2,1E-2,1.5e-7,100000000000000000000.0,"
                                    "9007199254740993.0,4.9e-324,1.7976931348623157e308,-1e-5,123456.789e3]")),
       Road::written},
      {"a float too small to hold", page_of(answer_row("[1e-400,-1e-400]")), Road::either},
      // containers
      {"nested", page_of(answer_row(R"({"z":{"b":[1,{"y":2,"x":[]}],"a":{}},"m":[[]],"a":null,"t":true,"f":false})")),
       Road::written},
      {"deep nesting", page_of(answer_row(std::string(100, '[') + "{\"b\":1,\"a\":2}" + std::string(100, ']'))),
       Road::written},
      {"nesting deeper than the reader goes",
       page_of(answer_row(std::string(2000, '[') + "{\"b\":[{}]}" + std::string(2000, ']'))), Road::parsed},
      {"empty containers", page_of(answer_row(R"({"a":{},"b":[],"c":"","d":[{}]})") + "," + answer_row("{}") + "," +
                                   answer_row("[]")),
       Road::written},
      {"keys in byte order", page_of(answer_row(R"({"é":1,"e":2,"\u0041":3,"a":4,"":5,"B":6,"aa":7,"a\u0000":8})")),
       Road::written},
      {"repeated keys keep the last", page_of(answer_row(R"({"a":1,"b":{"x":1},"a":2,"b":[2],"\u00e9":3,"é":4})")),
       Road::written},
      {"white space", " \n{ \"succeeded\" : [ { \"batch_request_id\" : \"r\" ,\t\"response\" : { \"b\" : 1 , \"a\" : "
                      "[ 1 , 2 ] } } ] , \"failed\" : [ ] }\r\n",
       Road::written},
      {"scalars as answers", page_of(answer_row("\"text\"") + "," + answer_row("null") + "," + answer_row("7") + "," +
                                     answer_row("-2.5") + "," + answer_row("true")),
       Road::written},
      // rows
      {"row shapes",
       page_of(R"({"batch_request_id":"a","error":"boom \"x\""},{"batch_request_id":"b","error":null},)"
               R"({"batch_request_id":7,"response":{}},{"response":{"b":1,"a":2}},{"batch_request_id":"e","x":[1,{"y":2}]})",
               R"(,"failed":[{"batch_request_id":"f","response":{"model":"F","usage":{"prompt_tokens":100}}}])"),
       Road::written},
      {"nested outcomes",
       page_of(R"({"batch_request_id":"n1","batch_result":{"response":{"chat_get_completion":{"model":"M","id":"c",)"
               R"("usage":{"prompt_tokens":3,"completion_tokens":4}},"other":1}}},)"
               R"({"batch_request_id":"n2","batch_result":{"response":{"model":"N","usage":{"completion_tokens":2}}}},)"
               R"({"batch_request_id":"n3","response":{"model":"T"},"batch_result":{"response":{"model":"U"},"error":"e"}},)"
               R"({"batch_request_id":"n4","error":"top","batch_result":{"error":"inner"}},)"
               R"({"batch_request_id":"n5","batch_result":{"error":null,"response":"x"}},)"
               R"({"batch_request_id":"n6","batch_result":[1]},)"
               R"({"batch_request_id":"n7","batch_result":{"response":{"chat_get_completion":1,"chat_get_completion":)"
               R"({"usage":{"prompt_tokens":9}}}}})"),
       Road::written},
      {"usage as the parsed value reads it",
       page_of(answer_row(R"({"model":"","usage":{"prompt_tokens":-1,"completion_tokens":2.0}})") + "," +
               answer_row(R"({"model":7,"usage":[1]})") + "," +
               answer_row(R"({"model":"A","model":"B","usage":{"prompt_tokens":5,"prompt_tokens":6},)"
                          R"("usage":{"completion_tokens":1}})") +
               "," + answer_row(R"({"model":"C","usage":{"prompt_tokens":18446744073709551615,"completion_tokens":0}})")),
       Road::written},
      // the page around the rows
      {"page members", R"({"x":{"y":[1,2]},"failed":[{"batch_request_id":"q"}],"pagination_token":5,"succeeded":{}})",
       Road::written},
      {"an escaped token", page_of(answer_row("1"), R"(,"pagination_token":"a\u0020b\/c")"), Road::written},
      {"no rows", "{}", Road::written},
      // left to the parsing road
      {"an error that is an object", page_of(R"({"batch_request_id":"r","error":{"code":1,"m":0.1}})"), Road::parsed},
      {"an error that is a number", page_of(R"({"batch_request_id":"r","error":1.5})"), Road::parsed},
      {"a row that is no object", page_of(R"(5,{"batch_request_id":"r"})"), Road::parsed},
      {"a repeated side", R"({"succeeded":[{"batch_request_id":"a"}],"succeeded":[{"batch_request_id":"b"}]})",
       Road::parsed},
      {"a repeated row member", page_of(R"({"batch_request_id":"r","response":1,"response":2})"), Road::parsed},
      {"a repeated token", R"({"pagination_token":"a","pagination_token":"b"})", Road::parsed},
      {"a page that is no object", R"([{"batch_request_id":"r"}])", Road::parsed},
      {"a trailing comma", page_of(answer_row("[1,2,]")), Road::parsed},
      {"a leading zero", page_of(answer_row("[01]")), Road::parsed},
      {"a bare point", page_of(answer_row("[1.]")), Road::parsed},
      {"numbers JSON does not have", page_of(answer_row("[.5]")), Road::parsed},
      {"a plus sign", page_of(answer_row("[+1]")), Road::parsed},
      {"a cut exponent", page_of(answer_row("[1e]")), Road::parsed},
      {"a point before the exponent", page_of(answer_row("[1.e5]")), Road::parsed},
      {"a lone minus", page_of(answer_row("[-]")), Road::parsed},
      {"a negative leading zero", page_of(answer_row("[-01]")), Road::parsed},
      {"not a number", page_of(answer_row("[NaN]")), Road::parsed},
      {"a float too large", page_of(answer_row("[1e400]")), Road::parsed},
      {"a raw control byte", page_of(answer_row("\"a\tb\"")), Road::parsed},
      {"a raw control byte in a key", page_of(answer_row("{\"a\tb\":1}")), Road::parsed},
      {"a raw control byte in a row's key", page_of("{\"batch_request_id\":\"r\",\"x\x01\":1}"), Road::parsed},
      {"a raw control byte beside an escape", page_of(answer_row("\"a\\n\tb\"")), Road::parsed},
      {"a lone surrogate", page_of(answer_row(R"("\ud800")")), Road::parsed},
      {"a lone low surrogate", page_of(answer_row(R"(["\udc00","x"])")), Road::parsed},
      {"a lone surrogate in a key", page_of(answer_row(R"({"\ud800":1})")), Road::parsed},
      {"a bad escape", page_of(answer_row(R"("\x41")")), Road::parsed},
      {"bytes that are not UTF-8", page_of(answer_row("\"\xc3\x28\"")), Road::parsed},
      {"a cut literal", page_of(answer_row("nul")), Road::parsed},
      {"text after the page", page_of(answer_row("1")) + " x", Road::parsed},
      {"a cut page", page_of(answer_row("1")).substr(0, 30), Road::parsed},
      {"a missing colon", R"({"succeeded" [{"batch_request_id":"r"}]})", Road::parsed},
      {"mismatched brackets", page_of(answer_row("[1}")), Road::parsed},
      {"a byte order mark", "\xef\xbb\xbf" + page_of(answer_row("1")), Road::either},
      {"an empty body", "", Road::parsed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A row from an earlier page is already there: a page left to the parser must leave it alone.
    WrittenResults into;
    into.add(BatchResult{.batch_request_id = "before", .response = nlohmann::json{{"model", "P"}}, .error = {}, .status = "x"},
             true);
    const WrittenResults before = into;
    std::optional<std::string> token = "earlier";
    const bool written = write_xai_results_page(c.body, into, token);
    if (c.road != Road::either) { EXPECT_EQ(written, c.road == Road::written); }
    {
      // Read where it lies, with unrelated bytes after it in its buffer, or copied: the same.
      const std::string held = c.body + std::string(80, '"') + "{[";
      const std::string_view body = std::string_view(held).substr(0, c.body.size());
      WrittenResults copied, in_place;
      std::optional<std::string> copied_token, in_place_token;
      EXPECT_EQ(write_xai_results_page(body, in_place, in_place_token, held.size() - body.size()),
                write_xai_results_page(body, copied, copied_token));
      EXPECT_EQ(in_place.succeeded, copied.succeeded);
      EXPECT_EQ(in_place.failed, copied.failed);
      EXPECT_EQ(in_place.succeeded_ends, copied.succeeded_ends);
      EXPECT_EQ(in_place.failed_ends, copied.failed_ends);
      EXPECT_EQ(in_place.usage.input_tokens, copied.usage.input_tokens);
      EXPECT_EQ(in_place_token, copied_token);
    }
    const auto parsed = parse_page(c.body);
    if (!written) {
      EXPECT_EQ(into.succeeded, before.succeeded);
      EXPECT_EQ(into.failed, before.failed);
      EXPECT_EQ(into.succeeded_ends, before.succeeded_ends);
      EXPECT_TRUE(into.failed_ends.empty());
      EXPECT_EQ(into.usage.model, "P");
      EXPECT_EQ(token, "earlier");
      continue;
    }
    ASSERT_TRUE(parsed) << "written where the parser refuses: " << c.body;
    EXPECT_EQ(into.succeeded, before.succeeded + (parsed->succeeded.empty() ? "" : "," + parsed->succeeded));
    EXPECT_EQ(into.failed, parsed->failed);
    EXPECT_EQ(into.usage.model, "P");  // the earlier page's model came first
    EXPECT_EQ(into.usage.input_tokens, parsed->usage.input_tokens);
    EXPECT_EQ(into.usage.output_tokens, parsed->usage.output_tokens);
    EXPECT_EQ(token, parsed->token);
    // Each row on its own: the first model the usage finds, and the rows' bounds.
    WrittenResults alone;
    std::optional<std::string> ignored;
    ASSERT_TRUE(write_xai_results_page(c.body, alone, ignored));
    EXPECT_EQ(alone.usage.model, parsed->usage.model);
    std::string lines;
    for (const auto* side : {&parsed->succeeded, &parsed->failed})
      if (!side->empty()) {
        nlohmann::json rows = nlohmann::json::parse("[" + *side + "]");
        for (const auto& row : rows) lines += records::to_text(records::from_json<BatchResult>(row).value()) + "\n";
      }
    EXPECT_EQ(alone.lines(), lines);
  }
}

TEST(XaiResultsWriter, PagesOfBothRoadsMakeOneAnswer) {
  WrittenResults into;
  std::optional<std::string> token;
  ASSERT_TRUE(write_xai_results_page(page_of(answer_row(R"({"b":1,"a":0.5})")), into, token));
  // A page the parser reads: its rows follow in order on their sides.
  into.add(BatchResult{.batch_request_id = "p", .response = {}, .error = "no", .status = "failed"}, false);
  into.add(BatchResult{.batch_request_id = "q", .response = nlohmann::json::array(), .error = {}, .status = "succeeded"}, true);
  ASSERT_TRUE(write_xai_results_page(
      R"({"failed":[{"batch_request_id":"s","error":"e"}],"succeeded":[{"batch_request_id":"t"}]})", into, token));
  EXPECT_EQ(into.lines(),
            "{\"batchRequestId\":\"r\",\"response\":{\"a\":0.5,\"b\":1},\"error\":null,\"status\":\"succeeded\"}\n"
            "{\"batchRequestId\":\"q\",\"response\":[],\"error\":null,\"status\":\"succeeded\"}\n"
            "{\"batchRequestId\":\"t\",\"response\":null,\"error\":null,\"status\":\"succeeded\"}\n"
            "{\"batchRequestId\":\"p\",\"response\":null,\"error\":\"no\",\"status\":\"failed\"}\n"
            "{\"batchRequestId\":\"s\",\"response\":null,\"error\":\"e\",\"status\":\"failed\"}\n");
  BatchResultsPage page;
  page.succeeded = {{"r", nlohmann::json{{"b", 1}, {"a", 0.5}}, std::nullopt, "succeeded"},
                    {"q", nlohmann::json::array(), std::nullopt, "succeeded"},
                    {"t", std::nullopt, std::nullopt, "succeeded"}};
  page.failed = {{"p", std::nullopt, "no", "failed"}, {"s", std::nullopt, "e", "failed"}};
  EXPECT_EQ(into.take_answer(), records::to_text(page));
  WrittenResults none;
  EXPECT_EQ(none.take_answer(), records::to_text(BatchResultsPage{}));
  EXPECT_EQ(none.lines(), "");
}

}  // namespace
}  // namespace kestrune::commands::batch
