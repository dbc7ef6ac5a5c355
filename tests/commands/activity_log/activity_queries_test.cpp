/*
 * Checks that the activity log's pages, totals, statistics and source list are right however the
 * query chooses to read the table. The simpler tests store a few entries, call the command and
 * compare with written answers; the larger ones store generated entries and compare each page with
 * plain statements over the whole table, which serve as the reference. Paging runs through a
 * cursor made from the last entry of a page. Entries must be stored before the query, and the
 * fixture empties the table before each test.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "base/dates.h"

#include "commands/activity_log/activity_fixture.h"
#include "commands/activity_log/activity_queries.h"

namespace kestrune::commands::activity_log {
namespace {

using nlohmann::json;
using testing::ActivityStore;

// Adds to the shared store the sample entries, the reference statements and a page-by-page
// comparison. The members that store or query work on the suite's static store, so they can be
// static as well.
class ActivityQueries : public ActivityStore {
 protected:
  // Five entries a second apart, E1 oldest.
  static void store_five() {
    // The values are chosen to tell the filters apart: E4 has no cost, E1 and E3 have no tool, and
    // the costs 0.1, 0.6, 1.5 and 0.5 add up to 2.7.
    store(make("chat", "conv-1", "Chat", "info", "message", {}, "Hello from the chat", "10:00:00", 0.1));
    store(make("agent", "s1", "Agent Run", "error", "tool_error", "run_shell", "Command crashed badly", "10:00:01",
               0.6));
    store(make("research", "r1", "Deep Research (OpenAI)", "info", "task_complete", {}, "Report written", "10:00:02",
               1.5));
    store(make("agent", "s2", "Agent Run", "warn", "tool_blocked", "Write_File", "Blocked write", "10:00:03", {}));
    store(make("chat", "conv-2", "Chat", "error", "api_error", "fetch_page", "Upstream timeout", "10:00:04", 0.5));
  }
  // The time is a time of day on 2025-03-01. It goes in through entry_at because the id is built
  // from it there; the fields set afterwards are not part of the id.
  static ActivityEntry make(const std::string& source, const std::string& source_id, const std::string& label,
                            const std::string& level, const std::string& category, std::optional<std::string> tool,
                            const std::string& summary, const std::string& time, std::optional<double> cost) {
    ActivityEntry entry = entry_at(source, source_id, "2025-03-01T" + time + "Z", summary);
    entry.source_label = label;
    entry.level = level;
    entry.category = category;
    entry.tool = std::move(tool);
    entry.cost = cost;
    return entry;
  }
  static std::vector<std::string> summaries(const json& page) {
    std::vector<std::string> out;
    for (const auto& entry : page["entries"]) out.push_back(entry["summary"]);
    return out;
  }
  // The page and total of the statements over the whole table.
  static std::tuple<std::vector<std::string>, bool, std::uint64_t> whole_table(const ActivityFilters& filters,
                                                                               const std::optional<PageCursor>& cursor,
                                                                               std::size_t limit) {
    // The page continues from the cursor, but the total ignores it, so the total stays the same
    // from the first page to the last.
    const FilterClause paged = activity_filter_clause(filters, cursor), all = activity_filter_clause(filters);
    // One lock spans both statements, so no other holder of it can change the table between page
    // and total.
    auto guard = handle_->lock();
    // One row more than the limit is fetched, and its presence alone means that more follows: with
    // a limit of 4, a fifth row sets the flag and its id is left out. The sorting by time and then
    // id must agree with the cursor's condition, which continues at smaller ids within a time.
    auto rows = db::db_query_bound(*guard->memory,
                                   "SELECT * FROM activity " + paged.text + " ORDER BY ts DESC, id DESC LIMIT " +
                                       std::to_string(limit + 1) + ";",
                                   paged.params);
    auto counted =
        db::db_query_bound(*guard->memory, "SELECT count() AS total FROM activity " + all.text + " GROUP ALL;", all.params);
    // A fatal assertion cannot be used in a function that returns a value, so the lines below
    // guard each use of the results themselves.
    EXPECT_TRUE(rows && counted);
    std::vector<std::string> ids;
    for (std::size_t i = 0; rows && i < std::min(rows->size(), limit); ++i) ids.push_back((*rows)[i]["id"]);
    return std::tuple(ids, rows && rows->size() > limit, counted ? total_of(*counted) : 0);
  }
  // Every page of `filters`, followed with the cursor of each page's last entry, is the page and
  // total the whole table gives.
  static void expect_pages_of_the_whole_table(const ActivityFilters& filters, std::size_t limit, const std::string& name) {
    std::optional<std::string> before;
    for (int pages = 0;; ++pages) {
      // Ends the loop if a cursor stops advancing. The largest sets walked here need 24 pages (96
      // entries by 4) and 23 pages (160 by 7), so a bigger set or a smaller limit may need a
      // higher bound.
      ASSERT_LT(pages, 30) << name;
      auto page = activity_log_query(*handle_, filters, limit, before);
      ASSERT_TRUE(page) << name << ": " << page.error();
      std::optional<PageCursor> cursor;
      // The text was put together from an entry of the previous page, so it is dereferenced
      // without a check. The reference then starts from the same place as the page under test.
      if (before) cursor = *parse_page_cursor(*before);
      const auto [ids, more, total] = whole_table(filters, cursor, limit);
      std::vector<std::string> got;
      for (const auto& entry : page->entries) got.push_back(entry.id);
      // Fatal, because the next cursor comes from this page and a wrong page would make the
      // following ones differ too.
      ASSERT_EQ(got, ids) << name << ", page " << pages;
      EXPECT_EQ(page->has_more, more) << name;
      EXPECT_EQ(page->total_estimate, total) << name;
      if (!page->has_more) break;
      // The id has to go along: with the time alone, the remaining entries of that same time would
      // be skipped.
      before = page->entries.back().ts + "|" + page->entries.back().id;
    }
  }
  // Goes through the command and its JSON decoding, unlike the direct call above. Without a cursor
  // the "before" key is left out altogether.
  static json query(json filters, std::uint64_t limit = 50, std::optional<std::string> before = {}) {
    json args = {{"filters", std::move(filters)}, {"limit", limit}};
    if (before) args["before"] = *before;
    return answer("activity_log_query", std::move(args));
  }
};

// Bounds are inclusive: E3 at 10:00:02 is found by both "since" and "until" of that second, and E5
// at 0.5 by a minimum cost of 0.5. E4 has no cost and fails any minimum. An empty list does not
// filter.
TEST_F(ActivityQueries, EachFilterAloneAndCombined) {
  store_five();
  struct Case {
    json filters;
    std::vector<std::string> expected;  // newest first
  };
  const std::string e1 = "Hello from the chat", e2 = "Command crashed badly", e3 = "Report written",
                    e4 = "Blocked write", e5 = "Upstream timeout";
  // The searches reach E2 and E5 by different fields: "Error" is in no summary but in both their
  // categories. "write" finds "Blocked write" and not "Report written", which does not contain
  // that word. In the combined row with "chat" and 0.2, E1 drops out by its cost of 0.1 and leaves
  // E5.
  const Case cases[] = {
      {json::object(), {e5, e4, e3, e2, e1}},
      {{{"sources", {"chat"}}}, {e5, e1}},
      {{{"sourceIds", {"s1", "s2"}}}, {e4, e2}},
      {{{"levels", {"error"}}}, {e5, e2}},
      {{{"categories", {"task_complete"}}}, {e3}},
      {{{"tools", {"run_shell", "fetch_page"}}}, {e5, e2}},
      {{{"tools", json::array()}}, {e5, e4, e3, e2, e1}},
      {{{"minCost", 0.5}}, {e5, e3, e2}},
      {{{"since", "2025-03-01T10:00:02Z"}}, {e5, e4, e3}},
      {{{"until", "2025-03-01T10:00:02Z"}}, {e3, e2, e1}},
      {{{"search", "CRASHED"}}, {e2}},                // full text, in any case
      {{{"search", "write"}}, {e4}},                  // summary and the tool Write_File
      {{{"search", "research (open"}}, {e3}},         // source label substring
      {{{"search", "Error"}}, {e5, e2}},              // categories tool_error and api_error
      {{{"search", "SHELL"}}, {e2}},                  // tool substring
      {{{"search", "nothing like it"}}, {}},
      {{{"sources", {"agent"}}, {"levels", {"error", "warn"}}, {"search", "blocked"}}, {e4}},
      {{{"sources", {"chat"}}, {"minCost", 0.2}, {"until", "2025-03-01T10:00:04Z"}}, {e5}},
      {{{"sources", {"chat"}}, {"levels", {"warn"}}}, {}},
  };
  for (const auto& c : cases) {
    const json page = query(c.filters);
    EXPECT_EQ(summaries(page), c.expected) << c.filters;
    // The matches fit in one page of 50, so the total must equal the number of entries listed.
    EXPECT_EQ(page["totalEstimate"], c.expected.size()) << c.filters;
    EXPECT_EQ(page["hasMore"], false) << c.filters;
  }
}

// A limit of 500 is cut to 200 and a limit of 0 raised to 1. Paging by 50 then takes four full
// pages and a last one of 5. The entries are a second apart, which is what lets a cursor made of
// the time alone miss none of them.
TEST_F(ActivityQueries, PagesFollowTheCursorAndStopAtTwoHundred) {
  for (int i = 0; i < 205; ++i) {
    char time[16];
    // Counts up from 10:00:00, so entry 204 is stamped 10:03:24.
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", 10 + i / 3600, i / 60 % 60, i % 60);
    store(make("chat", "c", "Chat", "info", "message", {}, "entry " + std::to_string(i), time, {}));
  }
  const json biggest = query(json::object(), 500);
  EXPECT_EQ(biggest["entries"].size(), 200u);
  EXPECT_EQ(biggest["hasMore"], true);
  EXPECT_EQ(biggest["totalEstimate"], 205);
  EXPECT_EQ(query(json::object(), 0)["entries"].size(), 1u);

  std::vector<std::string> seen;
  std::optional<std::string> before;
  for (int pages = 0;; ++pages) {
    ASSERT_LT(pages, 10);
    const json page = query(json::object(), 50, before);
    EXPECT_EQ(page["totalEstimate"], 205);
    for (const auto& s : summaries(page)) seen.push_back(s);
    if (!page["hasMore"].get<bool>()) {
      EXPECT_EQ(page["entries"].size(), 5u);
      break;
    }
    EXPECT_EQ(page["entries"].size(), 50u);
    before = page["entries"].back()["ts"].get<std::string>();
  }
  ASSERT_EQ(seen.size(), 205u);
  EXPECT_EQ(seen.front(), "entry 204");
  EXPECT_EQ(seen.back(), "entry 0");
}

// A cursor with the last entry's id continues exactly after it: 60 entries of one second (from
// several sources) paged by 50 come out once each, in the same order as one page of all of them.
// The whole-second cursor alone still moves on to the seconds before.
TEST_F(ActivityQueries, TheCursorContinuesWithinItsSecond) {
  // One entry on either side of the crowded second, 62 in all. The first page of 50 takes "newest"
  // and 49 of the 60, so the cursor falls inside that second.
  store(make("chat", "c", "Chat", "info", "message", {}, "older", "10:59:59", {}));
  for (int i = 0; i < 60; ++i) {
    const std::string source = i % 3 == 0 ? "agent" : "chat";
    store(make(source, "s" + std::to_string(i % 4), "L", "info", "message", {}, "same " + std::to_string(i),
               "11:00:00", {}));
  }
  store(make("chat", "c", "Chat", "info", "message", {}, "newest", "11:00:01", {}));

  // All 62 fit in this one page, which serves as the expected order. Within the second that order
  // comes from the ids and not from the order of storing, so it is not written out here.
  const auto all = summaries(query(json::object(), 200));
  ASSERT_EQ(all.size(), 62u);
  std::vector<std::string> seen;
  std::optional<std::string> before;
  for (int pages = 0;; ++pages) {
    ASSERT_LT(pages, 5);
    const json page = query(json::object(), 50, before);
    EXPECT_EQ(page["totalEstimate"], 62);
    for (const auto& s : summaries(page)) seen.push_back(s);
    if (!page["hasMore"].get<bool>()) break;
    const auto& last = page["entries"].back();
    before = last["ts"].get<std::string>() + "|" + last["id"].get<std::string>();
  }
  EXPECT_EQ(seen, all);
  // The set drops repeats, so a size of 62 shows that no entry came out twice across the page
  // break.
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 62u);

  // A time alone means strictly before it: the 60 entries of that second are passed over and
  // "older" is left.
  const json whole_second = query(json::object(), 50, std::string("2025-03-01T11:00:00Z"));
  EXPECT_EQ(summaries(whole_second), std::vector<std::string>{"older"});
  EXPECT_TRUE(failure("activity_log_query", {{"filters", json::object()},
                                             {"limit", 5},
                                             {"before", "2025-03-01T11:00:00Z|activity:[\"chat\"]"}})
                  .starts_with("Query failed: Invalid cursor: "));
}

// A source filter reads only those sources' key ranges: whatever the filters and the cursor, the
// pages and totals are the ones the whole table gives. Sources whose names are prefixes of one
// another, an empty one and one with a quote and a backslash; many entries in one second.
TEST_F(ActivityQueries, SourceRangesGiveWhatTheWholeTableGives) {
  const std::vector<std::string> sources = {"chat", "cha", "chat2", "", "o'd\\d", "agent"};
  const char* levels[] = {"info", "warn", "error"};
  const char* categories[] = {"message", "tool_error", "task_complete"};
  // Sources repeat every six entries, giving each of them 16, and the seconds run from 0 to 11.
  for (int i = 0; i < 96; ++i) {
    char time[16];
    std::snprintf(time, sizeof time, "10:00:%02d", i / 8);  // eight entries a second
    std::optional<std::string> tool;
    // The tool depends on i in step with the source: multiples of 6 are "chat" with fetch_page,
    // and the odd multiples of 3 belong to the empty source with run_shell. The case that asks for
    // "chat" and "" with run_shell therefore finds entries of the empty source alone.
    if (i % 3 == 0) tool = i % 2 ? "run_shell" : "fetch_page";
    std::optional<double> cost;
    // Multiples of 4 have no cost, while others, such as i = 7, have a cost of zero, so a missing
    // cost and a zero one are both present.
    if (i % 4 != 0) cost = 0.1 * (i % 7);
    store(make(sources[i % sources.size()], "s" + std::to_string(i % 5), "Label " + std::to_string(i % 3),
               levels[i % 3], categories[i % 3 == 0 ? 0 : i % 2 + 1], tool,
               (i % 5 == 0 ? "timeout in step " : "step ") + std::to_string(i), time, cost));
  }
  auto with = [](std::vector<std::string> list, auto change) {
    ActivityFilters filters;
    filters.sources = std::move(list);
    change(filters);
    return filters;
  };
  auto none = [](ActivityFilters&) {};
  // A source named twice must not have its entries listed or counted twice, and an unknown one
  // adds nothing. The search for "timeout" under "agent" matches i = 5, 35, 65 and 95: exactly one
  // full page of 4, after which no more may be reported.
  const ActivityFilters cases[] = {
      with({"chat"}, none),
      with({"cha"}, none),
      with({""}, none),
      with({"o'd\\d"}, none),
      with({"chat", "chat2", "chat"}, none),
      with({"agent", "nobody"}, none),
      with({"nobody"}, none),
      with({"chat", "cha"}, [](ActivityFilters& f) { f.source_ids = {"s1", "s3"}; }),
      with({"chat", ""}, [](ActivityFilters& f) { f.tools = {"run_shell"}; }),
      with({"chat2", "agent"}, [](ActivityFilters& f) { f.min_cost = 0.3; }),
      with({"chat", "agent", ""}, [](ActivityFilters& f) { f.since = "2025-03-01T10:00:03Z"; }),
      with({"cha", "agent"}, [](ActivityFilters& f) { f.until = "2025-03-01T10:00:07Z"; }),
      with({"chat", "o'd\\d"}, [](ActivityFilters& f) {
        f.since = "2025-03-01T10:00:02Z";
        f.until = "2025-03-01T10:00:09Z";
        f.min_cost = 0.1;
      }),
      // Levels go by the source and level index; categories and the search by theirs.
      with({"chat"}, [](ActivityFilters& f) { f.levels = {"warn"}; }),
      with({"chat", "agent"}, [](ActivityFilters& f) { f.categories = {"tool_error"}; }),
      with({"agent"}, [](ActivityFilters& f) { f.search = "timeout"; }),
      with({}, none),
  };
  // A limit of 4 is below the eight entries of a second, so pages end inside a second and the
  // cursor has to continue there.
  for (std::size_t c = 0; c < std::size(cases); ++c)
    expect_pages_of_the_whole_table(cases[c], 4, "case " + std::to_string(c));
}

// Sources and levels together read each pair's newest entries through the source, level and time
// index, reaching back further while the page is not full: pages and totals are still the ones
// the whole table gives, with entries seconds, hours, days and years apart (one in the future),
// many in one second, a level that is a prefix of another, repeated and unknown names.
TEST_F(ActivityQueries, SourceAndLevelPairsGiveWhatTheWholeTableGives) {
  const std::vector<std::string> sources = {"agent", "chat", "o'd\\d", ""};
  const std::vector<std::string> levels = {"info", "warn", "error", "wa"};
  const std::int64_t newest = 1740823200;  // 2025-03-01T10:00:00Z
  for (int i = 0; i < 160; ++i) {
    // Spacings in seconds, picked by i % 5 and multiplied by i. The zero puts every fifth entry,
    // 32 in all, at the newest time; the last one sends i = 159 about 42 years back.
    const std::int64_t apart[] = {0, 7, 5000, 3 * 86400, 97 * 86400};
    std::int64_t when = newest - i * apart[i % 5];
    // These two replace the computed time: one entry lies about five years ahead, the other about
    // eight years back.
    if (i == 11) when = newest + 5LL * 366 * 86400;
    if (i == 13) when = newest - 8LL * 366 * 86400;
    ActivityEntry entry = entry_at(sources[i % 4], "s" + std::to_string(i % 3), base::format_utc_iso8601(when),
                                   "step " + std::to_string(i));
    // The source follows i % 4 and the level i / 4, so any 16 entries in a row cover the 16 pairs
    // once and each pair ends up with ten. Using i % 4 for both would tie each source to a single
    // level.
    entry.level = levels[(i / 4) % 4];
    entry.category = i % 3 ? "message" : "tool_error";
    if (i % 6 == 0) entry.tool = "run_shell";
    if (i % 5 != 4) entry.cost = 0.05 * (i % 9);
    store(entry);
  }
  auto with = [](std::vector<std::string> sources, std::vector<std::string> levels, auto change) {
    ActivityFilters filters;
    filters.sources = std::move(sources);
    filters.levels = std::move(levels);
    change(filters);
    return filters;
  };
  auto none = [](ActivityFilters&) {};
  const ActivityFilters cases[] = {
      with({"agent", "chat"}, {"warn", "error"}, [](ActivityFilters& f) { f.min_cost = 0.1; }),
      with({"agent"}, {"info"}, none),
      with({"chat", "chat", "agent"}, {"warn", "warn"}, none),
      with({""}, {"wa", "info"}, none),
      with({"o'd\\d", "nobody"}, {"error"}, [](ActivityFilters& f) { f.since = "2024-01-01T00:00:00Z"; }),
      with({"agent", "chat", ""}, {"info", "error"}, [](ActivityFilters& f) {
        // The offset counts: this is 22:00 on 19 February in UTC.
        f.until = "2025-02-20T00:00:00+02:00";
        f.categories = {"message"};
      }),
      with({"agent", "o'd\\d"}, {"warn", "error", "wa"}, [](ActivityFilters& f) {
        f.source_ids = {"s0", "s2"};
        f.tools = {"run_shell"};
      }),
      with({"nobody"}, {"warn"}, none),
  };
  // The two limits cover both ways a page can end. "agent" with "info" has ten entries: a limit of
  // 3 gives pages of 3, 3, 3 and 1, while 50 stays unfilled and has to reach back to the oldest
  // one.
  for (std::size_t c = 0; c < std::size(cases); ++c)
    for (std::size_t limit : {3, 50}) expect_pages_of_the_whole_table(cases[c], limit, "case " + std::to_string(c));
}

// Totals of sources and levels alone come from the hourly counts the engine keeps: over entries
// on hour boundaries, a moment before them, many in one second, years apart, in the future and
// before 1970, and after entries are deleted and moved to another level, they are still the
// whole table's, as are the pages.
TEST_F(ActivityQueries, PairTotalsOverManyEntriesAreTheWholeTables) {
  const std::vector<std::string> sources = {"agent", "chat", "o'd\\d"};
  const std::vector<std::string> levels = {"info", "warn", "wa"};  // and one in 13 "error"
  const std::int64_t newest = 1740823200;  // 2025-03-01T10:00:00Z
  json batch = json::array();
  // At 37 seconds apart the regular entries cover a little over 15 hours, enough for many hourly
  // counts. The conditions below run in order and a later one replaces the time an earlier one
  // set.
  for (int i = 0; i < 1500; ++i) {
    const std::int64_t when = newest - i * 37;
    std::string ts = base::format_utc_iso8601(when);
    if (i % 50 == 0) ts = base::format_utc_iso8601(when / 3600 * 3600);  // an hour's first second
    // One second before the hour, with a fraction added: the first 19 characters are the time
    // without its "Z". For i = 1 the time 09:59:23 becomes 08:59:59.999, which still belongs to
    // the hour before.
    if (i % 50 == 1) ts = base::format_utc_iso8601(when / 3600 * 3600 - 1).substr(0, 19) + ".999Z";
    // 197 of these 200 keep this time; 711, 807 and 809 are moved away by the lines below. That is
    // close to the page limit of 200 used further down, so pages begin or end among equal times.
    if (i >= 700 && i < 900) ts = "2025-02-28T20:00:00Z";  // many in one second
    if (i % 400 == 7) ts = "2031-06-01T12:00:00Z";
    if (i % 400 == 9) ts = "2012-05-05T05:05:05Z";
    if (i % 700 == 11) ts = "1965-01-01T00:00:00Z";
    json row = {{"source", sources[i % 3]}, {"source_id", "s" + std::to_string(i % 7)}, {"ts", ts},
                {"level", i % 13 == 0 ? "error" : levels[(i / 3) % 3]}, {"key", "k" + std::to_string(i)}};
    if (i % 5 != 4) row["cost"] = 0.05 * (i % 9);
    batch.push_back(std::move(row));
  }
  {
    // The block releases the lock once the entries are in, since the helpers called later take it
    // again.
    auto guard = handle_->lock();
    // Fills the table with one statement instead of 1500 single calls. The record id has the same
    // four parts as that of a logged entry, in the same order, so sorting and cursors work alike.
    // A row without a cost is stored with none rather than zero.
    auto filled = db::db_query_bound(*guard->memory, R"sql(FOR $r IN $rows {
      CREATE type::record('activity', [$r.source, $r.source_id, <datetime>$r.ts, $r.key]) SET ts = <datetime>$r.ts,
        source = $r.source, source_id = $r.source_id, level = $r.level, summary = $r.key, cost = $r.cost ?? NONE;
    };)sql",
                                     {{"rows", batch}});
    ASSERT_TRUE(filled) << filled.error();
  }
  auto with = [](std::vector<std::string> sources, std::vector<std::string> levels, auto change) {
    ActivityFilters filters;
    filters.sources = std::move(sources);
    filters.levels = std::move(levels);
    change(filters);
    return filters;
  };
  auto none = [](ActivityFilters&) {};
  // Alongside filters on sources, levels and times, the first case adds a minimum cost, which a
  // count per pair and hour cannot answer by itself.
  const ActivityFilters cases[] = {
      with({"agent", "chat"}, {"warn", "error"}, [](ActivityFilters& f) { f.min_cost = 0.1; }),
      with({"agent"}, {"info"}, none),
      with({"o'd\\d", "chat", "agent"}, {"info", "warn", "error", "wa"}, none),
      with({"chat", "agent"}, {"wa", "info"}, [](ActivityFilters& f) {
        // Neither bound falls on an hour: the range opens half a second before 20:00 and closes at
        // 07:30 UTC, so the hours at both ends count in part.
        f.since = "2025-02-28T19:59:59.5Z";
        f.until = "2025-03-01T08:30:00+01:00";
      }),
      with({"agent", "o'd\\d"}, {"info", "warn"}, [](ActivityFilters& f) { f.until = "1999-01-01T00:00:00Z"; }),
  };
  // The first page, then one continued from among the many entries of one second.
  const std::optional<std::string> befores[] = {std::nullopt,
                                                "2025-02-28T20:00:00Z|activity:[chat,s3,2025-02-28T20:00:00Z,k703]"};
  auto expect_whole_table = [&](const std::string& when) {
    for (std::size_t c = 0; c < std::size(cases); ++c) {
      for (const auto& before : befores) {
        SCOPED_TRACE(when + ", case " + std::to_string(c) + (before ? ", continued" : ""));
        std::optional<PageCursor> cursor;
        // This cursor names entry 703: source 703 % 3 is "chat", and 703 % 7 gives "s3". Changing
        // how the entries are generated means changing that text too.
        if (before) cursor = *parse_page_cursor(*before);
        auto page = activity_log_query(*handle_, cases[c], 200, before);
        ASSERT_TRUE(page) << page.error();
        const auto [ids, more, total] = whole_table(cases[c], cursor, 200);
        // Guards against two empty results agreeing with each other. The tightest case, up to
        // 1999, matches the 1965 entries 11 and 711, and still has entry 11 after the delete
        // below.
        EXPECT_GT(total, 0u);
        std::vector<std::string> got;
        for (const auto& entry : page->entries) got.push_back(entry.id);
        EXPECT_EQ(got, ids);
        EXPECT_EQ(page->has_more, more);
        EXPECT_EQ(page->total_estimate, total);
      }
    }
  };
  expect_whole_table("as stored");
  // The delete reaches old entries, 9 from 2012 and 711 from 1965, so counts far from the recent
  // hours must fall. The update then moves entries between two levels within the same hours, where
  // one count falls as another rises.
  rows("DELETE activity WHERE source = 'agent' AND level = 'info' AND ts < d'2025-02-28T12:00:00Z';"
       "UPDATE activity SET level = 'warn' WHERE source = 'chat' AND level = 'wa' AND ts > d'2025-03-01T00:00:00Z';");
  expect_whole_table("after a delete and a change of level");
}

// Without a source (the tab as it opens) every source and level the hourly counts hold is read
// through its own stretch of the index: the pages and totals are the whole table's, with levels
// and other conditions filtered, and after a pair's entries are all deleted or moved to another
// level; a category or a search keeps the whole table.
TEST_F(ActivityQueries, WithoutSourcesThePairsOfTheHourlyCountsGiveWhatTheWholeTableGives) {
  const std::vector<std::string> sources = {"agent", "chat", "o'd\\d", ""};
  const std::vector<std::string> levels = {"info", "warn", "error", "wa"};
  const std::int64_t newest = 1740823200;  // 2025-03-01T10:00:00Z
  // Sixteen pairs of source and level with ten entries each, spread from one shared second to
  // decades apart, so that pairs differ in how far back their newest entries lie.
  for (int i = 0; i < 160; ++i) {
    const std::int64_t apart[] = {0, 7, 5000, 3 * 86400, 97 * 86400};
    std::int64_t when = newest - i * apart[i % 5];
    if (i == 11) when = newest + 5LL * 366 * 86400;
    if (i == 13) when = newest - 8LL * 366 * 86400;
    ActivityEntry entry = entry_at(sources[i % 4], "s" + std::to_string(i % 3), base::format_utc_iso8601(when),
                                   "step " + std::to_string(i));
    entry.level = levels[(i / 4) % 4];
    entry.category = i % 3 ? "message" : "tool_error";
    if (i % 6 == 0) entry.tool = "run_shell";
    if (i % 5 != 4) entry.cost = 0.05 * (i % 9);
    store(entry);
  }
  // Leaves the sources empty on purpose: which pairs exist must then come from the stored data and
  // not from the filter.
  auto with = [](std::vector<std::string> levels, auto change) {
    ActivityFilters filters;
    filters.levels = std::move(levels);
    change(filters);
    return filters;
  };
  auto none = [](ActivityFilters&) {};
  // A level named twice must not double its entries, and an unknown level alone must give an empty
  // page with a total of zero.
  const ActivityFilters cases[] = {
      with({}, none),
      with({"warn"}, none),
      with({"error", "nobody", "error"}, none),
      with({}, [](ActivityFilters& f) { f.since = "2024-01-01T00:00:00Z"; }),
      with({"info", "wa"}, [](ActivityFilters& f) {
        f.until = "2025-02-20T00:00:00+02:00";
        f.min_cost = 0.1;
      }),
      with({}, [](ActivityFilters& f) {
        f.source_ids = {"s0", "s2"};
        f.tools = {"run_shell"};
      }),
      with({}, [](ActivityFilters& f) { f.categories = {"tool_error"}; }),
      with({"nobody"}, none),
  };
  // Run again after each change to the table, with the label telling the rounds apart in a
  // failure. Without filters, a limit of 7 walks the 160 entries in 23 pages.
  auto expect_whole_table = [&](const std::string& when) {
    for (std::size_t c = 0; c < std::size(cases); ++c)
      for (std::size_t limit : {7, 50})
        expect_pages_of_the_whole_table(cases[c], limit, when + ", case " + std::to_string(c));
  };
  expect_whole_table("as stored");
  // Both statements empty a pair completely: "chat" with "warn" disappears, and the ten entries of
  // "agent" with "info" join the ten it has under "error". A count left over from either pair
  // would show up as a wrong total.
  rows("DELETE activity WHERE source = 'chat' AND level = 'warn';"
       "UPDATE activity SET level = 'error' WHERE source = 'agent' AND level = 'info';");
  expect_whole_table("after a pair was deleted and one moved");
  // With nothing stored there are no pairs to read, and the answer must be an empty page with a
  // total of zero rather than an error.
  rows("DELETE activity;");
  auto page = activity_log_query(*handle_, {}, 50, std::nullopt);
  ASSERT_TRUE(page) << page.error();
  EXPECT_TRUE(page->entries.empty());
  EXPECT_EQ(page->total_estimate, 0u);
}

// A bad time gets the "Query failed: " prefix, while a missing or wrongly typed argument is
// reported by its name or expected type. A limit of -1 is refused here, unlike 0, which is raised
// to 1.
TEST_F(ActivityQueries, BadArgumentsAndBadTimes) {
  store_five();
  EXPECT_TRUE(failure("activity_log_query", {{"filters", {{"since", "yesterday"}}}, {"limit", 5}})
                  .starts_with("Query failed: "));
  EXPECT_TRUE(failure("activity_log_query", {{"filters", json::object()}, {"limit", 5}, {"before", "soon"}})
                  .starts_with("Query failed: "));
  struct Case {
    json args;
    const char* error;
  };
  const Case cases[] = {
      {{{"limit", 5}}, "filters"},
      {{{"filters", json::object()}}, "limit"},
      {{{"filters", {{"sources", nullptr}}}, {"limit", 5}}, "invalid type: null, expected a sequence"},
      {{{"filters", {{"sources", "chat"}}}, {"limit", 5}}, "expected a sequence"},
      {{{"filters", {{"minCost", "0.5"}}}, {"limit", 5}}, "expected f64"},
      {{{"filters", json::object()}, {"limit", -1}}, "usize"},
  };
  for (const auto& c : cases) {
    const std::string error = failure("activity_log_query", c.args);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.args << ": " << error;
  }
}

// The engine's cast keeps a valid prefix: a date with anything after it, or one the calendar lacks,
// is refused whole rather than filtered by its prefix; the statistics count nothing for it.
TEST_F(ActivityQueries, FilterDatesAreWholeDateTimes) {
  // Entries must be present for this to prove anything: if the valid prefix 10:00:02 were accepted
  // as "since", three of the five would be found.
  store_five();
  // For the statistics a bad time is not an error but gives this answer, with the lists present
  // and empty.
  const json zero = {{"totalEntries", 0}, {"totalCost", 0.0}, {"bySource", json::array()},
                     {"byCategory", json::array()}, {"byTool", json::array()}};
  // In turn: text after the time, a trailing space, 29 February in a year without one, a 31st of
  // April, an offset of 24 hours, and a date without a time.
  for (const std::string bad : {"2025-03-01T10:00:02Zgarbage", "2025-03-01T10:00:02Z ", "2025-02-29T00:00:00Z",
                                "2025-04-31T00:00:00Z", "2025-03-01T10:00:02+24:00", "2025-03-01"}) {
    SCOPED_TRACE(bad);
    for (const char* key : {"since", "until"})
      EXPECT_EQ(failure("activity_log_query", {{"filters", {{key, bad}}}, {"limit", 5}}),
                "Query failed: Invalid date: " + bad);
    EXPECT_EQ(answer("activity_log_stats", {{"since", bad}}), zero);
  }
  // The upper bound is 10:00:03 in UTC, so the range holds E3 and E4. Compared as plain text,
  // 11:00:03 would have let E5 in.
  EXPECT_EQ(summaries(query({{"since", "2025-03-01T10:00:02Z"}, {"until", "2025-03-01T11:00:03+01:00"}})),
            (std::vector<std::string>{"Blocked write", "Report written"}));
  EXPECT_EQ(answer("activity_log_stats", {{"since", "2025-03-01T10:00:03.000Z"}})["totalEntries"], 2);
}

// Without "since" the figures cover the whole log, and a bound in 1970 covers the same entries, so
// the two answers must agree. The sums are compared within a tolerance because adding the same
// costs in another order can change the last digits.
TEST_F(ActivityQueries, StatisticsFromTheViewsMatchGroupingTheTable) {
  store_five();
  const json whole = answer("activity_log_stats");
  const json since_ever = answer("activity_log_stats", {{"since", "1970-01-01T00:00:00Z"}});
  EXPECT_EQ(whole["totalEntries"], 5);
  EXPECT_NEAR(whole["totalCost"].get<double>(), 2.7, 1e-9);
  // Names with equal counts may come in either order, so the lists are compared as sets of pairs.
  auto as_set = [](const json& list) {
    std::set<std::pair<std::string, std::uint64_t>> out;
    for (const auto& item : list) out.emplace(item["name"], item["count"]);
    return out;
  };
  for (const char* list : {"bySource", "byCategory", "byTool"}) {
    EXPECT_EQ(as_set(whole[list]), as_set(since_ever[list])) << list;
  }
  EXPECT_EQ(whole["totalEntries"], since_ever["totalEntries"]);
  EXPECT_NEAR(whole["totalCost"].get<double>(), since_ever["totalCost"].get<double>(), 1e-9);
  // E1 and E3 have no tool and are left out, rather than being counted under an empty name.
  EXPECT_EQ(as_set(whole["byTool"]),
            (std::set<std::pair<std::string, std::uint64_t>>{{"run_shell", 1}, {"Write_File", 1}, {"fetch_page", 1}}));
  EXPECT_EQ(whole["bySource"][0]["count"], 2);  // largest first

  // E4 and E5 remain. E4 has no cost and adds nothing to the sum, which stays at 0.5.
  const json recent = answer("activity_log_stats", {{"since", "2025-03-01T10:00:03Z"}});
  EXPECT_EQ(recent["totalEntries"], 2);
  EXPECT_NEAR(recent["totalCost"].get<double>(), 0.5, 1e-9);
  EXPECT_EQ(as_set(recent["bySource"]), (std::set<std::pair<std::string, std::uint64_t>>{{"agent", 1}, {"chat", 1}}));

  const json zero = {{"totalEntries", 0}, {"totalCost", 0.0}, {"bySource", json::array()},
                     {"byCategory", json::array()}, {"byTool", json::array()}};
  // An empty text is a bad time and counts nothing, whereas null further down means no bound; that
  // is why the table is emptied before null is expected to give zeros.
  EXPECT_EQ(answer("activity_log_stats", {{"since", ""}}), zero);
  EXPECT_EQ(answer("activity_log_stats", {{"since", "2030-01-01T00:00:00Z"}}), zero);
  rows("DELETE activity;");
  EXPECT_EQ(answer("activity_log_stats", {{"since", nullptr}}), zero);
}

// A source is listed once for each label it has carried, so "conv-1" appears twice after the new
// label and the five entries become six rows.
TEST_F(ActivityQueries, SourcesComeMostRecentFirstOncePerLabel) {
  EXPECT_EQ(answer("activity_log_sources"), json::array());
  store_five();
  // Stored last but stamped an hour before the others, so it must come last: the order follows the
  // entries' times and not the order of storing.
  ActivityEntry relabelled = make("chat", "conv-1", "Chat (renamed)", "info", "message", {}, "again", "09:00:00", {});
  store(relabelled);
  const json sources = answer("activity_log_sources");
  ASSERT_EQ(sources.size(), 6u);
  EXPECT_EQ(sources[0], (json{{"id", "conv-2"}, {"label", "Chat"}, {"source", "chat"},
                              {"lastActivity", "2025-03-01T10:00:04Z"}}));
  EXPECT_EQ(sources[4]["id"], "conv-1");
  EXPECT_EQ(sources[4]["label"], "Chat");
  EXPECT_EQ(sources[5]["label"], "Chat (renamed)");
  std::vector<std::string> keys;
  // The reply text is parsed again in the ordered form, since the json value used above sorts its
  // keys and would hide the order in which they were written.
  const auto listed = nlohmann::ordered_json::parse(invoke("activity_log_sources").json);
  for (const auto& item : listed[0].items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "label", "source", "lastActivity"}));
}

}  // namespace
}  // namespace kestrune::commands::activity_log
