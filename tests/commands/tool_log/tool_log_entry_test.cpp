/*
 * Pins down the text forms used by the tool log: the shortening of long strings, and the JSON of
 * entries and filters. Strings and JSON are compared literally where the exact form matters, so a
 * change in key order or in the omission marker shows up here. Reading is tested as tolerant of
 * nulls and unknown keys, but strict about missing, repeated or out-of-range values. The tests
 * share no state and can run in any order.
 */
#include "commands/tool_log/tool_log_entry.h"

#include <gtest/gtest.h>

#include "commands/tool_log/tool_log_reader.h"

namespace kestrune::commands::tool_log {
namespace {

TEST(TruncateMiddle, KeepsHeadAndTailOnCharacterBoundaries) {
  const std::string ascii(1000, 'a');
  const std::string head200 = std::string(200, 'a');
  const std::string tail100 = std::string(100, 'a');
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  struct Case {
    std::string text;
    std::size_t max;
    std::string expected;
  };
  // The head gets two thirds of the limit and the tail one third, both rounded down: 300 gives 200
  // and 100, while 1 gives 0 and 0. The marker comes on top of the limit, and its number counts
  // bytes. A text no longer than the limit is returned unchanged.
  const Case cases[] = {
      {ascii, 300, head200 + "\xE2\x80\xA6[700 omitted]\xE2\x80\xA6" + tail100},
      {std::string(300, 'b'), 300, std::string(300, 'b')},
      {"", 0, ""},
      {"abc", 0, "\xE2\x80\xA6[3 omitted]\xE2\x80\xA6"},
      {"abcd", 1, "\xE2\x80\xA6[4 omitted]\xE2\x80\xA6"},
      // Head cut at 4 lands inside the euro sign: the head stops before it.
      {"abc" + euro + "defghijk", 6, "abc\xE2\x80\xA6[9 omitted]\xE2\x80\xA6jk"},
      // Tail start lands inside the euro sign: the tail starts after it.
      {"abcdefgh" + euro + "x", 9, "abcdef\xE2\x80\xA6[5 omitted]\xE2\x80\xA6x"},
  };
  for (const auto& c : cases) EXPECT_EQ(truncate_middle(c.text, c.max), c.expected) << c.text << " / " << c.max;
}

TEST(ToolLogEntryForm, AbsentOptionalsAreLeftOutAndReadBackAbsent) {
  ToolLogEntry entry;
  entry.ts = "2025-03-01T10:00:00Z";
  entry.tool = "fetch_page";
  entry.source = "chat";
  entry.status = "ok";
  entry.duration_ms = 12;
  entry.input_summary = "https://example.com/é";
  EXPECT_EQ(records::to_text(entry),
            R"({"ts":"2025-03-01T10:00:00Z","tool":"fetch_page","source":"chat","provider":"","model":"",)"
            R"("status":"ok","durationMs":12,"inputSummary":"https://example.com/é","outputSummary":""})");
  entry.error = "boom";
  entry.http_status = 503;
  entry.cost = 0.5;
  entry.route = "direct";
  // Zero is a set value and must be written, unlike an absent count.
  entry.images_count = 0;
  const std::string text = records::to_text(entry);
  EXPECT_NE(text.find(R"("status":"ok","error":"boom","durationMs":12)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("httpStatus":503,"imagesCount":0,"cost":0.5,"route":"direct"})"), std::string::npos) << text;

  // A null optional reads as absent, and the unknown key "extra" is skipped.
  auto with_nulls = records::from_text<ToolLogEntry>(
      R"({"ts":"t","tool":"x","source":"s","provider":"","model":"","status":"ok","error":null,"durationMs":1,)"
      R"("inputSummary":"","outputSummary":"","cost":null,"extra":[1,2]})");
  ASSERT_TRUE(with_nulls) << with_nulls.error();
  EXPECT_FALSE(with_nulls->error);
  EXPECT_FALSE(with_nulls->cost);

  // In order: durationMs missing, durationMs negative, httpStatus too large, and the key ts given
  // twice.
  const char* bad[] = {
      R"({"ts":"t","tool":"x","source":"s","provider":"","model":"","status":"ok","inputSummary":"","outputSummary":""})",
      R"({"ts":"t","tool":"x","source":"s","provider":"","model":"","status":"ok","durationMs":-1,"inputSummary":"","outputSummary":""})",
      R"({"ts":"t","tool":"x","source":"s","provider":"","model":"","status":"ok","durationMs":1,"inputSummary":"","outputSummary":"","httpStatus":70000})",
      R"({"ts":"t","ts":"u","tool":"x","source":"s","provider":"","model":"","status":"ok","durationMs":1,"inputSummary":"","outputSummary":""})",
  };
  for (const char* line : bad) EXPECT_FALSE(records::from_text<ToolLogEntry>(line)) << line;
}

TEST(ToolLogFilterForm, EveryFieldIsOptionalInBothForms) {
  // The array form assigns fields by position: the third is status, and nulls leave the earlier
  // ones unset.
  auto by_position = records::from_text<ToolLogFilters>(R"([null, null, "error"])");
  ASSERT_TRUE(by_position) << by_position.error();
  EXPECT_EQ(by_position->status, "error");
  EXPECT_FALSE(by_position->tool);
  auto empty = records::from_text<ToolLogFilters>("{}");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->search);
  EXPECT_FALSE(records::from_text<ToolLogFilters>(R"({"tool":"a","tool":"b"})"));
  EXPECT_FALSE(records::from_text<ToolLogFilters>(R"({"tool":5})"));
}

}  // namespace
}  // namespace kestrune::commands::tool_log
