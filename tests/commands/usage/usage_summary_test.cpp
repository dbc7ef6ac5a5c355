/*
 * Builds usage rows by hand, passes them to compute_usage_summary and checks the totals and the
 * four groupings it returns. The rows go in newest first, and some expected values depend on that
 * order. No store is opened, so each test holds its whole input. Blank or cut-off timestamps and
 * session ids are grouped like other values, not dropped.
 */
#include "commands/usage/usage_summary.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kestrune::commands::usage {
namespace {

// Fields not passed here, such as provider and the media counters, stay at the UsageRecord
// defaults. Rows that leave out the token counts still add 1 input and 2 output tokens to the
// totals.
UsageRecord record(std::string ts, std::string session, std::string model, double cost, std::uint64_t input = 1,
                   std::uint64_t output = 2) {
  UsageRecord r;
  r.ts = std::move(ts);
  r.session_id = std::move(session);
  r.model = std::move(model);
  r.total_cost = cost;
  r.input_tokens = input;
  r.output_tokens = output;
  return r;
}

TEST(UsageSummary, EmptyInputGivesZerosAndEmptyArrays) {
  // Comparing the exact text also fixes the member order, the cost written as 0.0 and the empty
  // groups written as [] instead of being left out.
  EXPECT_EQ(records::to_text(compute_usage_summary({})),
            R"({"totalInputTokens":0,"totalOutputTokens":0,"totalReasoningTokens":0,"totalCachedTokens":0,)"
            R"("totalCost":0.0,"recordCount":0,"byModel":[],"bySession":[],"byProvider":[],"daily":[],)"
            R"("totalImages":0,"totalVideoSeconds":0,"totalVoiceSeconds":0,"totalSearches":0,"totalImageEdits":0})");
}

TEST(UsageSummary, GroupsByModelProviderSessionAndDay) {
  // Newest first, as the store gives them.
  std::vector<UsageRecord> records = {
      record("2025-05-02T11:00:00Z", "s1", "gemini-2.5-pro", 0.5, 10, 20),
      record("2025-05-02T09:00:00Z", "s1", "veo-3.0", 2.0, 5, 0),
      record("2025-05-01T08:00:00Z", "s2", "claude-sonnet-4-6", 1.0, 7, 3),
      record("short", "", "gpt-4o", 0.25),
      record("", "", "gpt-4o", 0.25),
  };
  // Only the veo-3.0 row gets media counters, so each such number expected below can be traced to
  // this one row.
  records[1].images_generated = 3;
  records[1].image_edits = 2;
  records[1].video_seconds = 8;
  records[1].web_searches = 1;
  records[1].x_searches = 2;
  records[1].doc_searches = 3;
  records[1].reasoning_tokens = 4;
  records[1].cached_tokens = 1;
  records[1].voice_seconds = 6;

  const UsageSummary s = compute_usage_summary(records);
  EXPECT_EQ(s.record_count, 5u);
  // 10 + 5 + 7 plus the default 1 from both gpt-4o rows gives 24; output is 20 + 0 + 3 + 2 + 2 =
  // 27.
  EXPECT_EQ(s.total_input_tokens, 24u);
  EXPECT_EQ(s.total_output_tokens, 27u);
  EXPECT_EQ(s.total_reasoning_tokens, 4u);
  EXPECT_EQ(s.total_cached_tokens, 1u);
  EXPECT_DOUBLE_EQ(s.total_cost, 4.0);
  EXPECT_EQ(s.total_images, 3u);
  EXPECT_EQ(s.total_image_edits, 2u);
  // Web, X and document searches are added into one number: 1 + 2 + 3 = 6.
  EXPECT_EQ(s.total_searches, 6u);
  EXPECT_EQ(s.total_video_seconds, 8u);
  EXPECT_EQ(s.total_voice_seconds, 6u);

  EXPECT_EQ(s.by_model.size(), 4u);
  ASSERT_EQ(s.by_provider.size(), 3u);
  EXPECT_EQ(s.by_provider[0].provider, "Google");
  EXPECT_DOUBLE_EQ(s.by_provider[0].total_cost, 2.5);
  EXPECT_EQ(s.by_provider[0].count, 2u);
  // A provider's images include edits, 3 + 2 = 5, while the overall total and the daily row count
  // only the 3 generated ones.
  EXPECT_EQ(s.by_provider[0].images, 5u);
  EXPECT_EQ(s.by_provider[0].video_seconds, 8u);
  EXPECT_EQ(s.by_provider[1].provider, "Anthropic");
  EXPECT_EQ(s.by_provider[2].provider, "OpenAI");

  ASSERT_EQ(s.by_session.size(), 3u);
  // Latest first by byte order of firstTs: "short" sorts after every date.
  EXPECT_EQ(s.by_session[0].session_id, "");
  EXPECT_EQ(s.by_session[0].first_ts, "short");
  EXPECT_EQ(s.by_session[1].session_id, "s1");
  EXPECT_EQ(s.by_session[1].count, 2u);
  // For s1 this is the 11:00 row, the first one met in the input, and not the earlier 09:00 row.
  EXPECT_EQ(s.by_session[1].first_ts, "2025-05-02T11:00:00Z");
  EXPECT_EQ(s.by_session[2].session_id, "s2");

  ASSERT_EQ(s.daily.size(), 4u);
  EXPECT_EQ(s.daily[0].date, "short");
  EXPECT_EQ(s.daily[1].date, "2025-05-02");
  EXPECT_EQ(s.daily[1].count, 2u);
  EXPECT_EQ(s.daily[1].images, 3u);
  EXPECT_EQ(s.daily[1].searches, 6u);
  EXPECT_EQ(s.daily[1].reasoning_tokens, 4u);
  EXPECT_EQ(s.daily[1].voice_seconds, 6u);
  EXPECT_EQ(s.daily[2].date, "2025-05-01");
  EXPECT_EQ(s.daily[3].date, "");
}

TEST(UsageSummary, RowsGroupUnderTheirBookedProviderAndOldRowsUnderTheirModels) {
  std::vector<UsageRecord> records = {
      record("2025-05-02T11:00:00Z", "", "chatgpt-4o-latest", 1.0),
      record("2025-05-02T10:00:00Z", "", "gpt-oss-120b", 0.5),
      record("2025-05-01T10:00:00Z", "", "gpt-4o", 0.25),  // stored before rows carried their provider
  };
  records[0].provider = "OpenAI";
  // The booked provider decides even where the model name starts with "gpt", so this row stays out
  // of OpenAI, which gets 1.0 + 0.25.
  records[1].provider = "xAI";
  const UsageSummary s = compute_usage_summary(records);
  ASSERT_EQ(s.by_provider.size(), 2u);
  EXPECT_EQ(s.by_provider[0].provider, "OpenAI");
  EXPECT_EQ(s.by_provider[0].count, 2u);
  EXPECT_DOUBLE_EQ(s.by_provider[0].total_cost, 1.25);
  EXPECT_EQ(s.by_provider[1].provider, "xAI");
  EXPECT_EQ(s.by_provider[1].count, 1u);
}

TEST(UsageSummary, DailyKeepsTheLatestThirtyDaysButTotalsCountAll) {
  std::vector<UsageRecord> records;
  for (int day = 40; day >= 1; --day) {
    char ts[32];
    // Days 40 to 21 become 20 February down to 1 February, and days 20 to 1 become 20 January down
    // to 1 January, so the rows run newest first without a gap in the numbering.
    std::snprintf(ts, sizeof ts, "2025-%02d-%02dT10:00:00Z", day > 20 ? 2 : 1, day > 20 ? day - 20 : day);
    records.push_back(record(ts, "s", "grok-4", 1.0));
  }
  const UsageSummary s = compute_usage_summary(records);
  EXPECT_EQ(s.record_count, 40u);
  EXPECT_DOUBLE_EQ(s.total_cost, 40.0);
  ASSERT_EQ(s.daily.size(), kDailyRows);
  EXPECT_EQ(s.daily.front().date, "2025-02-20");
  // Thirty rows are the 20 February days and then 20 to 11 January.
  EXPECT_EQ(s.daily.back().date, "2025-01-11");
}

TEST(UsageSummary, ADayKeyNeverSplitsACharacter) {
  // "2025-05-0" followed by a two-byte character: ten bytes would cut it, so the whole ts is the key.
  const std::string odd = "2025-05-0\xC3\xA9T";
  const UsageSummary s = compute_usage_summary({record(odd, "s", "m", 0)});
  ASSERT_EQ(s.daily.size(), 1u);
  EXPECT_EQ(s.daily[0].date, odd);
}

}  // namespace
}  // namespace kestrune::commands::usage
