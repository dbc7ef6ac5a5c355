#include "commands/usage/usage_store.h"

#include <gtest/gtest.h>

#include "commands/account_shell.h"
#include "db/open.h"
#include "db/query.h"
#include "db/support/log_capture.h"

namespace kestrune::commands::usage {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// One store and one application for the whole suite: the writers' handles are set once per
// process, as at start-up.
class UsageStore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto database = db::db_connect_memory();
    ASSERT_TRUE(database) << database.error();
    handle_ = std::make_shared<db::DatabaseHandle>(std::move(*database));
    ASSERT_TRUE(db::set_global_db(handle_));
    app_ = new testing::AccountShell(testing::make_account_shell([](shell::AppHandle& app) { app.manage(handle_); }));
    set_usage_app_handle(app_->shell->app_ptr());
  }
  static void TearDownTestSuite() { delete app_; }

  void SetUp() override {
    auto guard = handle_->lock();
    ASSERT_TRUE(db::db_query(*guard->memory, "DELETE usage; DELETE alert; DELETE tool_perf_hourly;"));
    app_->shell->clear_events();
  }

  static json rows(std::string_view statement) {
    auto guard = handle_->lock();
    auto found = db::db_query(*guard->memory, statement);
    EXPECT_TRUE(found) << found.error();
    return found ? json(*found) : json::array();
  }
  // Waits until every row handed to the background writer so far is written.
  static void await_writes() { handle_->background_writes().wait(); }
  static bool emitted(std::string_view name) {
    for (const auto& event : app_->shell->events()) {
      if (event.name == name) return true;
    }
    return false;
  }

  static inline std::shared_ptr<db::DatabaseHandle> handle_;
  static inline testing::AccountShell* app_ = nullptr;
};

UsageRecord sample(std::string session, double cost) {
  UsageRecord r = UsageRecord::create();
  r.session_id = std::move(session);
  r.model = "claude-sonnet-4-6";
  r.source = "chat";
  r.input_tokens = 1200;
  r.output_tokens = 300;
  r.total_cost = cost;
  r.input_cost = cost / 2;
  r.output_cost = cost / 2;
  return r;
}

TEST_F(UsageStore, ARowIsWrittenWithBoundValuesAndReadsBack) {
  UsageRecord record = sample("a'b\\c", 0.0000001);
  record.ts = "2025-03-04T05:06:07Z";
  record.images_generated = 2;
  record.tts_characters = 99;
  record.cost_ticks = 5;  // never stored
  record_usage_event("/some/project", record);
  ASSERT_TRUE(app_->shell->wait_for_event("usage-updated", 5s));

  const json stored = rows("SELECT * FROM usage;");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["session_id"], "a'b\\c");
  EXPECT_EQ(stored[0]["provider"], "Anthropic");
  EXPECT_EQ(stored[0]["input_cost"], 0.00000005);
  EXPECT_FALSE(stored[0].contains("cost_ticks"));

  auto records = app_->invoke("get_usage_records", {{"sandboxPath", ""}});
  ASSERT_TRUE(records.ok) << records.json;
  const json list = json::parse(records.json);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["ts"], "2025-03-04T05:06:07Z");
  EXPECT_EQ(list[0]["sessionId"], "a'b\\c");
  EXPECT_EQ(list[0]["imagesGenerated"], 2);
  EXPECT_EQ(list[0]["ttsCharacters"], 99);
  EXPECT_EQ(list[0]["costTicks"], 0);
  EXPECT_DOUBLE_EQ(list[0]["totalCost"].get<double>(), 0.0000001);
}

TEST_F(UsageStore, EveryStoredFieldReadsBackThroughTheEngine) {
  UsageRecord record{"2025-03-04T05:06:07Z", "s", "gpt-4o", 1, 2, 3, 4, 5, 0.5, 0.25, 0.125, "src", 6, 7, 8, 9,
                     10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  write_usage_row(*handle_, record);
  auto guard = handle_->lock();
  const auto loaded = load_usage_records(*guard);
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(loaded->size(), 1u);
  record.cost_ticks = 0;  // never stored
  EXPECT_EQ(records::to_text((*loaded)[0]), records::to_text(record));
}

TEST_F(UsageStore, ARowTheStoreRefusesIsLoggedAndAnnouncesNothing) {
  db::testing::LogCapture log;
  UsageRecord refused = sample("s", 0.01);
  refused.ts = "not a time";
  record_usage_event("", refused);
  await_writes();
  const auto failures = log.texts("kestrune_lib::commands::usage");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0].starts_with("[usage] SurrealDB write failed: ")) << failures[0];
  EXPECT_TRUE(rows("SELECT * FROM usage;").empty());
  EXPECT_FALSE(emitted("usage-updated")) << "a refused row is not reported as written";
}

TEST_F(UsageStore, CostlyRowsRaiseAlertsAndTheNewestFiveAreForwarded) {
  record_usage_event("", sample("cheap", 0.01));
  await_writes();
  EXPECT_TRUE(emitted("usage-updated"));
  ASSERT_EQ(rows("SELECT * FROM usage;").size(), 1u);
  EXPECT_FALSE(emitted("usage-alert")) << "no open alert, no alert event";

  // Handed over back to back: the writer keeps their order, which the alerts' times show.
  for (int i = 0; i < 7; ++i) {
    UsageRecord costly = sample("s" + std::to_string(i), i == 6 ? 3.0 : 0.75);
    costly.ts = "2025-01-01T00:00:0" + std::to_string(i) + "Z";
    record_usage_event("", costly);
  }
  await_writes();
  EXPECT_EQ(rows("SELECT * FROM usage;").size(), 8u);
  ASSERT_EQ(rows("SELECT * FROM alert;").size(), 7u);
  std::optional<shell::Event> last;
  for (const auto& event : app_->shell->events())
    if (event.name == "usage-alert") last = event;
  ASSERT_TRUE(last);
  const json alerts = json::parse(last->payload_json);
  ASSERT_EQ(alerts.size(), 5u);
  // Every column of the rows as the store gives them, in the bytes the rows themselves write to.
  EXPECT_EQ(last->payload_json,
            rows("SELECT * FROM alert WHERE acknowledged = false ORDER BY ts DESC LIMIT 5;").dump());
  EXPECT_EQ(rows("SELECT * FROM alert WHERE severity = 'critical';").size(), 1u);
  EXPECT_EQ(alerts[0]["alert_type"], "cost_spike");
  for (std::size_t i = 0; i < alerts.size(); ++i) EXPECT_EQ(alerts[i]["session_id"], "s" + std::to_string(6 - i));
}

TEST_F(UsageStore, TelemetryRowsReachTheToolViews) {
  // The telemetry table keeps no rows itself (DROP); its per-tool views take each one up.
  record_tool_telemetry("s'1", "read_'file", 42, 1024, false);
  await_writes();
  const json hourly = rows("SELECT * FROM tool_perf_hourly;");
  ASSERT_EQ(hourly.size(), 1u);
  EXPECT_EQ(hourly[0]["tool"], "read_'file");
  EXPECT_EQ(hourly[0]["call_count"], 1);
  EXPECT_EQ(hourly[0]["total_ms"], 42);
  EXPECT_EQ(hourly[0]["total_result_bytes"], 1024);
  EXPECT_EQ(hourly[0]["error_count"], 1);
  const std::string hour = hourly[0]["hour"];
  ASSERT_EQ(hour.size(), 16u);
  EXPECT_TRUE(hour.ends_with(":00"));
  EXPECT_EQ(hour[10], ' ');
  EXPECT_EQ(hour_bucket("2025-03-04T05:06:07Z"), "2025-03-04 05:00");
}

TEST_F(UsageStore, RecordUsageCommandMetersThePagesOwnCalls) {
  auto refused = app_->invoke("record_usage", {{"sessionId", "s"}, {"model", "m"}, {"inputTokens", -1},
                                               {"outputTokens", 1}, {"source", "ui"}});
  EXPECT_FALSE(refused.ok);
  auto done = app_->invoke("record_usage", {{"sessionId", "s"}, {"model", "gpt-4o"}, {"inputTokens", 10},
                                            {"outputTokens", 5}, {"source", "ui"}, {"webSearches", 2},
                                            {"imageEdits", nullptr}});
  ASSERT_TRUE(done.ok) << done.json;
  EXPECT_EQ(done.json, "null");
  await_writes();
  const json stored = rows("SELECT * FROM usage;");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["web_searches"], 2);
  EXPECT_EQ(stored[0]["image_edits"], 0);
  EXPECT_EQ(stored[0]["iteration"], 0);
  EXPECT_EQ(stored[0]["provider"], "OpenAI");
}

TEST_F(UsageStore, SummaryOverStoredRows) {
  auto empty = app_->invoke("get_usage_summary", {{"sandboxPath", ""}});
  ASSERT_TRUE(empty.ok) << empty.json;
  EXPECT_EQ(json::parse(empty.json)["recordCount"], 0);
  for (auto [ts, model] : {std::pair{"2025-05-02T11:00:00Z", "gemini-2.5-pro"}, {"2025-05-02T09:00:00Z", "veo-3.0"},
                           {"2025-05-01T08:00:00Z", "claude-sonnet-4-6"}}) {
    UsageRecord r = sample("s", 0.25);
    r.ts = ts;
    r.model = model;
    record_usage_event("", r);
  }
  await_writes();
  auto reply = app_->invoke("get_usage_summary", {{"sandboxPath", "/x"}});
  ASSERT_TRUE(reply.ok);
  const json summary = json::parse(reply.json);
  EXPECT_EQ(summary["recordCount"], 3);
  EXPECT_EQ(summary["byProvider"][0]["provider"], "Google");
  EXPECT_EQ(summary["byProvider"][0]["count"], 2);
  EXPECT_EQ(summary["daily"][0]["date"], "2025-05-02");
  EXPECT_EQ(summary["bySession"][0]["firstTs"], "2025-05-02T11:00:00Z");
  auto missing = app_->invoke("get_usage_summary");
  EXPECT_FALSE(missing.ok) << "sandboxPath is required";
}

TEST_F(UsageStore, FolderCommands) {
  app_->state->sandbox_path->set("/first");
  ASSERT_TRUE(app_->invoke("set_sandbox_path", {{"sandboxPath", ""}}).ok);
  EXPECT_EQ(app_->state->sandbox_path->get(), "/first");
  ASSERT_TRUE(app_->invoke("set_sandbox_path", {{"sandboxPath", "/second"}}).ok);
  EXPECT_EQ(app_->state->sandbox_path->get(), "/second");

  app_->state->app_data_dir->set(std::nullopt);
  auto missing = app_->invoke("get_app_data_dir");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(json::parse(missing.json), "App data directory not available");
  app_->state->app_data_dir->set("/data/dir");
  EXPECT_EQ(app_->invoke("get_app_data_dir").json, "\"/data/dir\"");
}

}  // namespace
}  // namespace kestrune::commands::usage
