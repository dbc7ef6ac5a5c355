/*
 * Drives activity entries through store() and checks what comes out at three places: the database
 * row, the event pushed to the page, and the answer of the activity_log_entry command. The fixture
 * tests share one pattern, storing first and then reading back with rows(), answer() or failure().
 * Most use fixed timestamps so that keys and order can be predicted. The two plain tests at the
 * end need no store: one turns JSON rows back into entries, the other derives the fallback folder
 * from the environment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands/activity_log/activity_entry.h"
#include "commands/activity_log/activity_fixture.h"
#include "commands/activity_log/activity_queries.h"
#include "db/support/log_capture.h"
#include "support/scoped_env.h"

namespace kestrune::commands::activity_log {
namespace {

using nlohmann::json;
using testing::ActivityStore;

class ActivityWriter : public ActivityStore {};

TEST_F(ActivityWriter, AnEntryIsStoredUnderItsArrayKeyAndPushedToThePage) {
  ActivityEntry entry = entry_at("chat", "conv-1", "2025-03-01T14:05:09Z", "Hello there");
  entry.tool = "fetch_page";
  entry.model = "m1";
  entry.cost = 0.25;
  entry.details = "long text";
  entry.meta = json{{"tokens", {{"in", 3}}}};
  entry.route = "/chat";
  store(entry);

  const json stored = rows("SELECT * FROM activity;");
  ASSERT_EQ(stored.size(), 1u);
  // The engine writes each key part as a quoted string. The last part is taken from the entry
  // because unique_key is not a fixed text.
  EXPECT_EQ(stored[0]["id"], "activity:[\"chat\",\"conv-1\",\"2025-03-01T14:05:09Z\",\"" + entry.unique_key + "\"]");
  EXPECT_EQ(stored[0]["ts"], "2025-03-01T14:05:09Z");
  EXPECT_EQ(stored[0]["source_label"], "chat label");
  EXPECT_EQ(stored[0]["level"], "info");
  EXPECT_EQ(stored[0]["tool"], "fetch_page");
  EXPECT_EQ(stored[0]["cost"], 0.25);
  EXPECT_EQ(stored[0]["meta"], (json{{"tokens", {{"in", 3}}}}));
  // The route travels only in the pushed event: the row has no such column, while the payload
  // checked below carries it.
  EXPECT_FALSE(stored[0].contains("route"));

  // The result is dereferenced below, so a timeout has to end the test here.
  auto event = app_->shell->wait_for_event("activity-log-event", std::chrono::seconds(5));
  ASSERT_TRUE(event);
  EXPECT_EQ(event->payload_json, records::to_text(entry));
  EXPECT_EQ(json::parse(event->payload_json)["route"], "/chat");
}

TEST_F(ActivityWriter, TheJsonFormLeavesOutAbsentFieldsAndKeepsItsOrder) {
  ActivityEntry entry = activity_entry_info("agent", "s1", "Agent", "session_start", "Started");
  EXPECT_EQ(entry.level, "info");
  EXPECT_TRUE(entry.ts.ends_with("Z"));
  // The builder writes the key parts bare, while the engine quotes them, so one entry has two id
  // spellings and lookups must accept both.
  EXPECT_EQ(entry.id, "activity:[agent,s1," + entry.ts + "," + entry.unique_key + "]");
  std::vector<std::string> keys;
  // ordered_json keeps the keys as they stand in the text. Plain json would sort them by name and
  // hide a change of order.
  const auto form = nlohmann::ordered_json::parse(records::to_text(entry));
  for (const auto& item : form.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "ts", "source", "sourceId", "sourceLabel", "level", "category",
                                            "summary"}));

  store(entry);
  const json stored = rows("SELECT * FROM activity;");
  ASSERT_EQ(stored.size(), 1u);
  // contains() is also true for a null value, so this demands that the columns are missing, not
  // merely null.
  for (const char* column : {"tool", "details", "cost", "model", "meta"}) EXPECT_FALSE(stored[0].contains(column));
}

// Keys built from bound values: quotes, backslashes and SurrealQL in the texts stay texts.
TEST_F(ActivityWriter, HostileSourcesAreStoredExactlyAndFoundByBothIdForms) {
  const std::string source = "x'] ; DELETE activity; --\\";
  const std::string source_id = "a\"b\\'c, d";
  // This row is a second older, so it sorts first and the hostile one is stored[1]. It would also
  // be gone if the DELETE in the source text ever ran.
  store(entry_at("safe", "", "2025-03-01T14:05:09Z"));
  const ActivityEntry hostile = entry_at(source, source_id, "2025-03-01T14:05:10Z");
  store(hostile);

  const json stored = rows("SELECT * FROM activity ORDER BY ts;");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1]["source"], source);
  EXPECT_EQ(stored[1]["source_id"], source_id);

  auto by_engine_id = answer("activity_log_entry", {{"id", stored[1]["id"]}});
  EXPECT_EQ(by_engine_id["source"], source);
  EXPECT_EQ(by_engine_id["sourceId"], source_id);
}

// Same source, same source id, same second: both are kept, and each is found by the id the
// builder gave and by the one the store gives back.
TEST_F(ActivityWriter, SameSecondPairsAreBothKeptAndFoundByEitherId) {
  const ActivityEntry first = entry_at("chat", "", "2025-03-01T14:05:09Z", "first");
  const ActivityEntry second = entry_at("chat", "", "2025-03-01T14:05:09Z", "second");
  store(first);
  store(second);
  // No ORDER BY is needed, since each row is looked up by its own id and compared with its own
  // summary.
  const json stored = rows("SELECT id, summary FROM activity;");
  ASSERT_EQ(stored.size(), 2u);

  for (const auto& entry : {first, second}) {
    EXPECT_EQ(answer("activity_log_entry", {{"id", entry.id}})["summary"], entry.summary) << entry.id;
  }
  for (const auto& row : stored) {
    EXPECT_EQ(answer("activity_log_entry", {{"id", row["id"]}})["summary"], row["summary"]) << row["id"];
  }
}

// A three-part id leaves out the unique key. The two extra rows differ from the wanted one in just
// the time or just the source id, so a lookup that ignored either part could return the wrong
// entry.
TEST_F(ActivityWriter, ThreePartAndOtherIdsFindTheirEntryOrNull) {
  store(entry_at("chat", "conv-1", "2025-03-01T14:05:09Z", "wanted"));
  store(entry_at("chat", "conv-1", "2025-03-01T14:05:10Z", "a second later"));
  store(entry_at("chat", "conv-2", "2025-03-01T14:05:09Z", "other conversation"));

  struct Case {
    std::string id;
    json summary;  // null: no entry
  };
  // The table prefix and the spacing after commas are optional. A fourth part must match:
  // no-such-key gives null even though the first three parts fit the wanted entry.
  const Case cases[] = {
      {"activity:[chat,conv-1,2025-03-01T14:05:09Z]", "wanted"},
      {"[chat, conv-1, 2025-03-01T14:05:09Z]", "wanted"},
      {"activity:[chat,conv-1,2025-03-01T14:05:11Z]", nullptr},
      {"activity:[chat,conv-3,2025-03-01T14:05:09Z]", nullptr},
      {"activity:[chat,conv-1,2025-03-01T14:05:09Z,no-such-key]", nullptr},
      {"activity:plain-key", nullptr},
  };
  for (const auto& c : cases) {
    const json found = answer("activity_log_entry", {{"id", c.id}});
    if (c.summary.is_null()) {
      EXPECT_TRUE(found.is_null()) << c.id << " found " << found;
    } else {
      EXPECT_EQ(found["summary"], c.summary) << c.id;
    }
  }
  // A malformed time or an empty id is an error, unlike a well-formed id that matches nothing,
  // which answers null.
  for (const char* id : {"activity:[chat,conv-1,not a time]", ""}) {
    EXPECT_TRUE(failure("activity_log_entry", {{"id", id}}).starts_with("Query failed: ")) << id;
  }
}

TEST_F(ActivityWriter, RefusedWritesAreLoggedAndStillPushed) {
  db::testing::LogCapture log;
  ActivityEntry entry = entry_at("chat", "c", "2025-03-01T14:05:09Z");
  // The first entry is refused for a meta that is a string, the second for its unreadable time.
  // Neither failure reaches the caller of store(); each leaves one log line.
  entry.meta = json("not an object");
  store(entry);
  store(entry_at("chat", "c", "not a time"));
  EXPECT_TRUE(rows("SELECT * FROM activity;").empty());
  const auto texts = log.texts("kestrune_lib::commands::activity_log");
  ASSERT_EQ(texts.size(), 2u);
  for (const auto& text : texts) EXPECT_TRUE(text.starts_with("[activity] SurrealDB write failed: ")) << text;
  std::size_t pushed = 0;
  // Each comparison adds 1 or 0, so this counts the matching events.
  for (const auto& event : app_->shell->events()) pushed += event.name == "activity-log-event";
  EXPECT_EQ(pushed, 2u);
}

TEST_F(ActivityWriter, ACostThatIsNotANumberIsStoredAsNoCost) {
  ActivityEntry entry = entry_at("chat", "c", "2025-03-01T14:05:09Z");
  // JSON has no form for NaN. The entry must survive with the cost left out, not be lost as a
  // refused write.
  entry.cost = std::numeric_limits<double>::quiet_NaN();
  store(entry);
  const json stored = rows("SELECT * FROM activity;");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_FALSE(stored[0].contains("cost"));
}

TEST_F(ActivityWriter, MoreThanFiveErrorsInFiveMinutesRaiseAnAlert) {
  // Six is the first count above the limit of five. A single alert with the count 6 shows that the
  // first five errors raised none.
  for (int i = 0; i < 6; ++i) {
    ActivityEntry entry = activity_entry_info("agent", "s-burst", "Agent", "tool_error", "failed " + std::to_string(i));
    entry.level = "error";
    entry.model = "m-burst";
    store(entry);
  }
  const json alerts = rows("SELECT * FROM alert WHERE alert_type = 'error_burst';");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]["message"], "6 errors in the last 5 minutes");
  EXPECT_EQ(alerts[0]["session_id"], "s-burst");
  EXPECT_EQ(alerts[0]["model"], "m-burst");
}

TEST(ActivityRows, RowsReadBackWithDefaults) {
  // The level is missing and falls back to info, the whole number 2 reads as 2.0, and the model
  // has the wrong type, so it is dropped instead of being turned into text.
  const ActivityEntry full = activity_entry_from_row(json{{"id", "activity:x"}, {"ts", "t"}, {"source", "s"},
                                                         {"source_id", "i"}, {"source_label", "l"},
                                                         {"category", "c"}, {"summary", "u"}, {"cost", 2},
                                                         {"tool", "t1"}, {"meta", {{"a", 1}}}, {"model", 5}});
  EXPECT_EQ(full.level, "info");
  EXPECT_EQ(full.cost, 2.0);
  EXPECT_EQ(full.tool, "t1");
  EXPECT_FALSE(full.model);
  EXPECT_EQ(full.meta, (json{{"a", 1}}));
  EXPECT_FALSE(full.route);

  // A row that is not an object gives empty texts and defaults instead of throwing.
  const ActivityEntry from_text = activity_entry_from_row(json("a row"));
  EXPECT_EQ(from_text.id, "");
  EXPECT_EQ(from_text.summary, "");
  EXPECT_EQ(from_text.level, "info");
  EXPECT_FALSE(from_text.cost);

  // A null meta counts as absent, so the optional stays empty and does not hold a JSON null.
  EXPECT_FALSE(activity_entry_from_row(json{{"meta", nullptr}}).meta);
  EXPECT_EQ(activity_entry_from_row(json{{"level", "error"}}).level, "error");
}

TEST(ActivityFolder, FollowsHomeThenTmpdirThenTmp) {
  kestrune::testing::ScopedEnv env;
  env.set("HOME", "/home/ada").set("TMPDIR", "/var/tmp");
  EXPECT_EQ(activity_fallback_dir(), "/home/ada/.kestruneapp/activity");
  env.unset("HOME");
  EXPECT_EQ(activity_fallback_dir(), "/var/tmp/.kestruneapp/activity");
  env.unset("TMPDIR");
  EXPECT_EQ(activity_fallback_dir(), "/tmp/.kestruneapp/activity");
  // An empty HOME still counts as set: with TMPDIR unset, falling through would give the /tmp
  // path, but the result is a relative one.
  env.set("HOME", "");
  EXPECT_EQ(activity_fallback_dir(), ".kestruneapp/activity");
}

}  // namespace
}  // namespace kestrune::commands::activity_log
