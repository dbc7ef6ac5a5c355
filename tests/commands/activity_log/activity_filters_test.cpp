/*
 * Checks how activity filters become the WHERE clause of a query, without opening a database.
 * Filters are decoded from JSON text, turned into a clause with named parameters, and compared
 * both as text and by bound values; a page cursor takes the same path and adds the last condition.
 * User values appear in the parameters and not in the clause text, which is why the two are
 * checked separately.
 */
#include "commands/activity_log/activity_filters.h"

#include <gtest/gtest.h>

namespace kestrune::commands::activity_log {
namespace {

using nlohmann::json;

// The search condition as it stands in the clause. The summary goes through the full-text
// operator, while category, tool and source label are lowered and searched for a substring, so the
// bound text must be lower case as well. An entry without a tool is searched as if its tool were
// empty.
constexpr const char* kSearch =
    "(summary @@ $search OR string::lowercase(category) CONTAINS $search OR string::lowercase(tool ?? '') CONTAINS "
    "$search OR string::lowercase(source_label) CONTAINS $search)";

// Collects the parameters by name, so the comparison does not depend on the order in which they
// were bound.
json params_of(const FilterClause& clause) {
  json out = json::object();
  for (const auto& [name, value] : clause.params) out[name] = value;
  return out;
}

// The order of the conditions does not follow the JSON: "levels" before "sources" still gives the
// source first. An empty list adds no condition, but an empty search does. Keys in snake case are
// not recognised and leave the clause empty. The bound "x" for "until" goes through unchanged, so
// building a clause does not check times.
TEST(ActivityFilterClause, EachFilterAddsItsConditionInTheFixedOrder) {
  struct Case {
    const char* filters;
    std::string text;
    json params;
  };
  const Case cases[] = {
      {R"({})", "", json::object()},
      {R"({"sources":[],"levels":[]})", "", json::object()},
      {R"({"levels":["error"],"sources":["chat"]})", "WHERE source IN $sources AND level IN $levels",
       {{"sources", {"chat"}}, {"levels", {"error"}}}},
      {R"({"sourceIds":["a"],"categories":["c"],"tools":["t"]})",
       "WHERE source_id IN $source_ids AND category IN $categories AND tool IN $tools",
       {{"source_ids", {"a"}}, {"categories", {"c"}}, {"tools", {"t"}}}},
      {R"({"search":"Error ÄÖ"})", std::string("WHERE ") + kSearch, {{"search", "error äö"}}},
      {R"({"search":""})", std::string("WHERE ") + kSearch, {{"search", ""}}},
      {R"({"since":"2025-01-01T00:00:00Z","until":"x","minCost":1})",
       "WHERE ts >= <datetime>$since AND ts <= <datetime>$until AND cost >= $min_cost",
       {{"since", "2025-01-01T00:00:00Z"}, {"until", "x"}, {"min_cost", 1.0}}},
      {R"({"source_ids":["a"],"min_cost":3})", "", json::object()},
  };
  for (const auto& c : cases) {
    auto filters = records::from_text<ActivityFilters>(c.filters);
    // Stops the test before a failed decoding is dereferenced.
    ASSERT_TRUE(filters) << c.filters << ": " << filters.error();
    const FilterClause clause = activity_filter_clause(*filters);
    EXPECT_EQ(clause.text, c.text) << c.filters;
    EXPECT_EQ(params_of(clause), c.params) << c.filters;
  }
}

TEST(ActivityFilterClause, TheCursorComesLast) {
  ActivityFilters filters;
  filters.min_cost = 0.5;
  const FilterClause clause = activity_filter_clause(filters, PageCursor{"2025-03-01T14:05:09Z", std::nullopt});
  EXPECT_EQ(clause.text, "WHERE cost >= $min_cost AND ts < <datetime>$cursor_ts");
  EXPECT_EQ(clause.params.back().first, "cursor_ts");
  EXPECT_EQ(clause.params.back().second, "2025-03-01T14:05:09Z");
  // With no filter before it, the cursor's condition follows WHERE directly, without a leading
  // AND.
  EXPECT_EQ(activity_filter_clause({}, PageCursor{"t", std::nullopt}).text, "WHERE ts < <datetime>$cursor_ts");
}

// A cursor is a time, optionally followed by "|" and the id of the last entry seen. The id may be
// quoted or bare, with or without "activity:", but needs its four parts, and its time must equal
// the one before the bar: 14:05:08 inside the id against 14:05:09 in front is refused.
TEST(PageCursorText, WholeSecondsOrAfterOneEntry) {
  const std::string ts = "2025-03-01T14:05:09Z";
  const std::string id = R"(activity:["chat","conv-1","2025-03-01T14:05:09Z","k-1"])";
  const std::pair<std::string, std::expected<PageCursor, std::string>> cases[] = {
      {ts, PageCursor{ts, std::nullopt}},
      {ts + "|" + id, PageCursor{ts, EntryKey{"chat", "conv-1", "k-1"}}},
      {ts + "|[chat,conv-1,2025-03-01T14:05:09Z,k-1]", PageCursor{ts, EntryKey{"chat", "conv-1", "k-1"}}},
      {"soon", std::unexpected(std::string("Invalid date: soon"))},
      {"2025-03-01T14:05:09Z'; DELETE activity", std::unexpected(std::string("Invalid date: 2025-03-01T14:05:09Z'; DELETE activity"))},
      {ts + "|", std::unexpected("Invalid cursor: " + ts + "|")},
      {ts + "|activity:[\"chat\",\"conv-1\",\"2025-03-01T14:05:08Z\",\"k-1\"]",
       std::unexpected("Invalid cursor: " + ts + "|activity:[\"chat\",\"conv-1\",\"2025-03-01T14:05:08Z\",\"k-1\"]")},
      {ts + "|activity:[\"chat\",\"conv-1\",\"2025-03-01T14:05:09Z\"]",
       std::unexpected("Invalid cursor: " + ts + "|activity:[\"chat\",\"conv-1\",\"2025-03-01T14:05:09Z\"]")},
  };
  for (const auto& [text, parsed] : cases) EXPECT_EQ(parse_page_cursor(text), parsed) << text;

  // The keyed form takes entries of earlier times plus those of the same time with a smaller id.
  // The outer parentheses keep its OR together when other conditions are joined by AND. The time
  // appears three times in the text but is bound once, which makes four parameters with source,
  // source id and key.
  const auto keyed = activity_filter_clause({}, PageCursor{ts, EntryKey{"chat", "conv-1", "k-1"}});
  EXPECT_EQ(keyed.text,
            "WHERE (ts < <datetime>$cursor_ts OR (ts = <datetime>$cursor_ts AND id < type::record('activity', "
            "[$cursor_source, $cursor_source_id, <datetime>$cursor_ts, $cursor_key])))");
  EXPECT_EQ(keyed.params.size(), 4u);
}

// A null list is an error, while a null search or minimum cost counts as absent. An array is read
// by position: ["chat"] fails because its first element stands for the sources, which must be a
// list, and "[]" decodes to filters with nothing set.
TEST(ActivityFilterDecoding, BadShapesGetTheDecodersTexts) {
  struct Case {
    const char* filters;
    const char* error;  // a fragment of the error
  };
  const Case cases[] = {
      {R"({"sources":null})", "invalid type: null, expected a sequence"},
      {R"({"tools":"chat"})", "expected a sequence"},
      {R"({"levels":[1]})", "expected a string"},
      {R"({"minCost":"1"})", "expected f64"},
      {R"(["chat"])", "expected a sequence"},
      {R"(5)", "struct ActivityFilters"},
  };
  for (const auto& c : cases) {
    auto filters = records::from_text<ActivityFilters>(c.filters);
    ASSERT_FALSE(filters) << c.filters;
    EXPECT_NE(filters.error().find(c.error), std::string::npos) << c.filters << ": " << filters.error();
  }
  auto empty_array = records::from_text<ActivityFilters>("[]");
  ASSERT_TRUE(empty_array);
  EXPECT_EQ(activity_filter_clause(*empty_array).text, "");
  auto null_search = records::from_text<ActivityFilters>(R"({"search":null,"minCost":null})");
  ASSERT_TRUE(null_search) << null_search.error();
  EXPECT_EQ(activity_filter_clause(*null_search).text, "");
}

}  // namespace
}  // namespace kestrune::commands::activity_log
