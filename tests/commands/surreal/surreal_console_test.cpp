// The database console through the dispatch, against the real engine in memory.
#include <gtest/gtest.h>

#include <ctime>

#include "base/dates.h"
#include "commands/activity_log/activity_writer.h"
#include "commands/database_shell.h"
#include "commands/surreal/surreal_console.h"
#include "commands/usage/usage_record.h"
#include "db/memory.h"
#include "db/projects.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::surreal {
namespace {

using nlohmann::json;

class SurrealConsole : public testing::DatabaseShell {
 protected:
  void SetUp() override {
    memory_rows(
        "DELETE memory_fact; DELETE memory_session; DELETE memory_project; DELETE about; DELETE discovered_in; "
        "DELETE relates_to; DELETE supersedes; DELETE alert; DELETE usage; DELETE activity; DELETE telemetry;");
  }

  static std::string save_fact(const std::string& content, std::optional<std::vector<float>> embedding = {},
                               std::optional<std::string> project = {}) {
    auto guard = handle_->lock();
    auto id = db::memory::save_fact(*guard->memory, content, "fact", "global", {"t"}, embedding, std::nullopt, project);
    EXPECT_TRUE(id) << id.error();
    return id.value_or("");
  }
  // Every project in the registry still listed: the registry selection was restored or kept.
  static std::size_t listed_projects() {
    auto guard = handle_->lock();
    auto projects = db::db_list_projects(*guard);
    EXPECT_TRUE(projects) << projects.error();
    return projects ? projects->size() : 0;
  }
  // Rows of a statement on the registry client, in database `name` (the selection stays).
  static json registry_rows(const std::string& name, std::string_view statement, db::Bindings bindings = {}) {
    auto guard = handle_->lock();
    EXPECT_TRUE(guard->registry->use("kestrune", name));
    auto found = db::db_query_bound(*guard->registry, statement, std::move(bindings));
    EXPECT_TRUE(found) << found.error();
    return found ? json(*found) : json::array();
  }
  static void add_project(const std::string& name) {
    auto guard = handle_->lock();
    ASSERT_TRUE(db::db_upsert_project(*guard, name, "/src/" + name, std::nullopt));
    ASSERT_TRUE(db::db_use_project_namespace(*guard, name));
    ASSERT_TRUE(db::db_query(*guard->registry, "CREATE code_file SET path = 'a.c';"));
  }
};

std::vector<float> embedding(std::size_t axis) {
  std::vector<float> vector(768, 0.0F);
  vector[axis] = 1.0F;
  return vector;
}

TEST(SurrealConsoleNames, ConnectionModes) {
  EXPECT_EQ(connection_mode(":memory:"), "In-Memory");
  EXPECT_EQ(connection_mode("external:ws://127.0.0.1:8000"), "External");
  EXPECT_EQ(connection_mode("external:"), "External");
  EXPECT_EQ(connection_mode("external"), "Embedded (RocksDB)");
  EXPECT_EQ(connection_mode("/home/u/.kestrune/kestrune.db"), "Embedded (RocksDB)");
}

TEST(SurrealConsoleNames, InfoAnswersGiveSortedNames) {
  EXPECT_EQ(info_database_names({json{{"accesses", json::object()}, {"databases", {{"b", "x"}, {"a", "y"}}},
                                      {"users", json::object()}}}),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(info_database_names({json::array({"z", 3, "m"})}), (std::vector<std::string>{"m", "z"}));
  // No database found: the other member names, without the engine's own section keys.
  EXPECT_EQ(info_database_names({json{{"databases", json::object()}, {"users", json::object()}, {"x", 1}}}),
            std::vector<std::string>{"x"});
  EXPECT_TRUE(info_database_names({json("text")}).empty());

  EXPECT_EQ(info_table_names({json{{"tables", {{"t2", "DEFINE"}, {"t1", "DEFINE"}}}, {"analyzers", {{"a", ""}}}}}),
            (std::vector<std::string>{"t1", "t2"}));
  const json empty_db = {{"accesses", json::object()}, {"analyzers", json::object()}, {"apis", json::object()},
                         {"buckets", json::object()},  {"configs", json::object()},   {"functions", json::object()},
                         {"models", json::object()},   {"modules", json::object()},   {"params", json::object()},
                         {"sequences", json::object()}, {"tables", json::object()},   {"users", json::object()}};
  EXPECT_TRUE(info_table_names({empty_db}).empty());
  EXPECT_TRUE(info_table_names({json::array(), json::object()}).empty());
}

TEST(SurrealConsoleNames, GuardRefusesTheFourWordsAnywhere) {
  struct Case {
    std::string_view query;
    bool refused;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"SELECT 1;\0 DELETE project"sv, true},   {"SELECT 1\0"sv, true},
      {"select * from project", false},      {"UPDATE project SET description = 'x'", false},
      {"remove table project", true},        {"DrOp x", true},
      {"SELECT deleted_at FROM x", true},    {"SELECT * FROM dropbox", true},
      {"SELECT * FROM x WHERE y = 'undefined'", true}, {"-- delete\nSELECT 1", true},
      {"USE DB memory; SELECT 1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_destructive_query(c.query), c.refused) << c.query;
}

TEST_F(SurrealConsole, OverviewSurveysEveryDatabase) {
  add_project("alpha");
  add_project("beta");
  add_project("gamma");
  save_fact("embedded one", embedding(1));
  save_fact("embedded two", embedding(2));
  save_fact("plain", std::nullopt, "alpha");

  const json overview = ok("surreal_overview");
  EXPECT_EQ(overview["mode"], "In-Memory");
  EXPECT_EQ(overview["path"], ":memory:");
  // The memory database is a store of its own, surveyed through its statistics.
  for (const char* name : {"project_alpha", "project_beta", "project_gamma", "registry"}) {
    EXPECT_NE(std::find(overview["databases"].begin(), overview["databases"].end(), name), overview["databases"].end())
        << name;
  }
  EXPECT_TRUE(std::is_sorted(overview["databases"].begin(), overview["databases"].end()));
  EXPECT_GT(overview["totalTables"].get<std::uint64_t>(), 10u);
  std::uint64_t listed = 0;
  std::uint64_t previous = UINT64_MAX;
  bool saw_facts = false;
  for (const auto& entry : overview["recordsByTable"]) {
    EXPECT_LE(entry["count"].get<std::uint64_t>(), previous);
    previous = entry["count"];
    listed += entry["count"].get<std::uint64_t>();
    if (entry["table"] == "registry.project") saw_facts = entry["count"] == 3;
  }
  EXPECT_TRUE(saw_facts) << overview["recordsByTable"].dump();
  EXPECT_LE(overview["recordsByTable"].size(), 20u);
  EXPECT_GE(overview["totalRecords"].get<std::uint64_t>(), listed);
  EXPECT_EQ(overview["memoryStats"]["total_facts"], 3);
  EXPECT_EQ(overview["embeddingCoverage"], json({{"embedded", 2}, {"total", 3}}));
  EXPECT_EQ(overview["projects"].size(), 3u);
  ASSERT_EQ(overview["recentFacts"].size(), 3u);
  EXPECT_EQ(overview["recentFacts"][0]["content"], "plain");
  EXPECT_FALSE(overview["recentFacts"][0].contains("scope"));

  // The overview leaves the registry selected, whatever was selected before.
  ok("surreal_info", {{"databaseName", "memory"}});
  ok("surreal_overview");
  {
    auto guard = handle_->lock();
    auto projects = db::db_query(*guard->registry, "SELECT * FROM project;");
    ASSERT_TRUE(projects);
    EXPECT_EQ(projects->size(), 3u);
  }
}

TEST_F(SurrealConsole, InfoListsDatabasesOrTablesWithCounts) {
  add_project("alpha");
  const json databases = ok("surreal_info");
  EXPECT_EQ(databases.size(), 1u);
  EXPECT_EQ(databases["databases"], json({"project_alpha", "registry"}));
  EXPECT_EQ(ok("surreal_info", {{"databaseName", nullptr}}), databases);

  const json tables = ok("surreal_info", {{"databaseName", "registry"}});
  EXPECT_EQ(tables["database"], "registry");
  std::map<std::string, std::uint64_t> counts;
  for (const auto& table : tables["tables"]) counts[table["name"]] = table["records"];
  EXPECT_EQ(counts.at("project"), 1u);
  EXPECT_EQ(counts.count("analyzers"), 0u);
  registry_rows("project_alpha", "DEFINE TABLE IF NOT EXISTS empty_table SCHEMALESS;");
  const json graph = ok("surreal_info", {{"databaseName", "project_alpha"}});
  counts.clear();
  for (const auto& table : graph["tables"]) counts[table["name"]] = table["records"];
  EXPECT_EQ(counts.at("code_file"), 1u);
  EXPECT_EQ(counts.at("empty_table"), 0u);  // empty tables are listed
  const auto text = app_->invoke("surreal_info", {{"databaseName", "registry"}}).json;
  EXPECT_TRUE(text.starts_with(R"({"database":"registry","tables":[)")) << text;
  // The selection stays on the database asked for last.
  auto guard = handle_->lock();
  auto files = db::db_query(*guard->registry, "SELECT * FROM project;");
  ASSERT_TRUE(files);
  EXPECT_EQ(files->size(), 1u);
}

TEST_F(SurrealConsole, TableInfoAndBrowser) {
  for (int i = 0; i < 25; ++i) add_project("p" + std::to_string(i));
  const json info = ok("surreal_table_info", {{"databaseName", "registry"}, {"table", "project"}});
  EXPECT_EQ(info["table"], "project");
  EXPECT_EQ(info["database"], "registry");
  EXPECT_EQ(info["recordCount"], 25);
  ASSERT_EQ(info["info"].size(), 1u);
  EXPECT_TRUE(info["info"][0]["fields"].contains("path")) << info.dump();

  struct Case {
    json limit;
    json start;
    std::uint64_t used;
    std::size_t rows;
  };
  const Case cases[] = {{nullptr, nullptr, 20, 20}, {500, nullptr, 100, 25}, {0, nullptr, 0, 0}, {10, 20, 10, 5}};
  for (const auto& c : cases) {
    json args = {{"databaseName", "registry"}, {"table", "project"}, {"limit", c.limit}, {"start", c.start}};
    const json page = ok("surreal_browse_table", args);
    EXPECT_EQ(page["limit"], c.used);
    EXPECT_EQ(page["start"], c.start.is_null() ? json(0) : c.start);
    EXPECT_EQ(page["total"], 25);
    EXPECT_EQ(page["records"].size(), c.rows) << args.dump();
  }
  const std::string missing =
      error("surreal_browse_table", {{"databaseName", "registry"}, {"table", "no_such_table"}});
  EXPECT_NE(missing.find("no_such_table"), std::string::npos) << missing;
  const json absent = ok("surreal_table_info", {{"databaseName", "registry"}, {"table", "no_such_table"}});
  EXPECT_EQ(absent["recordCount"], 0);
}

TEST_F(SurrealConsole, TableNamesAreNeverStatementText) {
  const std::string odd = "odd`name; DELETE project; '\"";
  add_project("survivor");
  registry_rows("registry", "CREATE type::table($t) SET n = 1; CREATE type::table($t) SET n = 2;", {{"t", odd}});
  EXPECT_EQ(ok("surreal_table_info", {{"databaseName", "registry"}, {"table", odd}})["recordCount"], 2);
  const json page = ok("surreal_browse_table", {{"databaseName", "registry"}, {"table", odd}});
  EXPECT_EQ(page["total"], 2);
  EXPECT_EQ(page["records"].size(), 2u);
  EXPECT_EQ(listed_projects(), 1u);
}

TEST_F(SurrealConsole, QueryConsole) {
  add_project("alpha");
  struct Case {
    const char* name;
    std::string query;
    std::optional<json> rows;  // none: refused
  };
  const std::vector<Case> cases = {
      {"plain select", "select name from project", json::array({{{"name", "alpha"}}})},
      {"field named deleted_at", "SELECT deleted_at FROM project", std::nullopt},
      {"table named dropbox", "SELECT * FROM dropbox", std::nullopt},
      {"string undefined", "SELECT * FROM project WHERE name = 'undefined'", std::nullopt},
      {"a delete after a NUL", std::string("SELECT 1;\0 DELETE project;", 26), std::nullopt},
      {"update passes", "UPDATE project SET description = 'changed' RETURN VALUE description",
       json::array({"changed"})},
      {"two statements", "SELECT VALUE name FROM project; SELECT VALUE path FROM project;", json::array({"alpha"})},
      {"a single value", "RETURN 42;", json::array({42})},
      {"use another database", "USE DB elsewhere; SELECT * FROM project;",
       json::array({{{"database", "elsewhere"}, {"namespace", "kestrune"}}})},
  };
  for (const auto& c : cases) {
    auto reply = app_->invoke("surreal_query", {{"databaseName", "registry"}, {"query", c.query}});
    if (!c.rows) {
      ASSERT_FALSE(reply.ok) << c.name;
      EXPECT_EQ(json::parse(reply.json), kDestructiveRefusal) << c.name;
    } else {
      ASSERT_TRUE(reply.ok) << c.name << ": " << reply.json;
      EXPECT_EQ(json::parse(reply.json), *c.rows) << c.name;
    }
    // Every user of the registry client selects first: the projects are still found.
    EXPECT_EQ(listed_projects(), 1u) << c.name;
  }
  const std::string failed = error("surreal_query", {{"databaseName", "registry"}, {"query", "SELEC nonsense"}});
  EXPECT_FALSE(failed.empty());
}

TEST_F(SurrealConsole, AlertsFromUsageAndActivityWrites) {
  EXPECT_EQ(ok("surreal_get_alerts"), json::array());
  EXPECT_EQ(ok("surreal_clear_alerts"), 0);
  for (double cost : {0.75, 3.0, 0.1}) {
    auto record = usage::UsageRecord::create();
    record.session_id = "s1";
    record.model = "claude-sonnet-4-6";
    record.source = "chat";
    record.total_cost = cost;
    usage::record_usage_event("", record);
  }
  handle_->background_writes().wait();
  const std::string now = base::format_utc_iso8601(std::time(nullptr));
  for (int i = 0; i < 6; ++i) {
    activity_log::ActivityEntry entry;
    entry.ts = now;
    entry.source = "agent";
    entry.source_id = "run-1";
    entry.level = "error";
    entry.category = "tool";
    entry.summary = "failed " + std::to_string(i);
    entry.unique_key = "k" + std::to_string(i);
    activity_log::log_activity(*app_->shell->app_ptr(), entry);
  }

  const json alerts = ok("surreal_get_alerts");
  std::map<std::string, int> by_type;
  for (const auto& alert : alerts) by_type[alert["alert_type"]]++;
  EXPECT_EQ(by_type["cost_spike"], 2);
  EXPECT_EQ(by_type["error_burst"], 1);
  ASSERT_EQ(alerts.size(), 3u);
  EXPECT_TRUE(alerts[0]["ts"] >= alerts[2]["ts"]);

  const std::string first = alerts[0]["id"];
  const std::string bare = alerts[1]["id"].get<std::string>().substr(6);
  EXPECT_EQ(ok("surreal_acknowledge_alert", {{"alertId", first}}), nullptr);
  EXPECT_EQ(ok("surreal_acknowledge_alert", {{"alertId", bare}}), nullptr);
  EXPECT_EQ(ok("surreal_acknowledge_alert", {{"alertId", "alert:alert:" + bare}}), nullptr);
  EXPECT_EQ(ok("surreal_acknowledge_alert", {{"alertId", "alert:none'; DELETE alert; --"}}), nullptr);
  EXPECT_EQ(ok("surreal_get_alerts", {{"acknowledged", true}}).size(), 2u);
  EXPECT_EQ(ok("surreal_get_alerts", {{"acknowledged", false}}).size(), 1u);
  EXPECT_EQ(ok("surreal_get_alerts").size(), 3u);

  EXPECT_EQ(ok("surreal_clear_alerts"), 2);
  EXPECT_EQ(ok("surreal_clear_alerts"), 0);
  EXPECT_EQ(ok("surreal_get_alerts").size(), 1u);
  EXPECT_NE(error("surreal_get_alerts", {{"acknowledged", "yes"}}).find("acknowledged"), std::string::npos);
}

TEST_F(SurrealConsole, ToolPerformanceFromTelemetry) {
  EXPECT_EQ(ok("surreal_tool_perf"), json({{"hourly", json::array()}, {"daily", json::array()}, {"summary", json::array()}}));
  usage::record_tool_telemetry("s1", "read_file", 100, 10, true);
  usage::record_tool_telemetry("s1", "read_file", 300, 10, false);
  usage::record_tool_telemetry("s1", "write_file", 50, 0, true);
  handle_->background_writes().wait();

  const json perf = ok("surreal_tool_perf", {{"hours", 1}});
  ASSERT_EQ(perf["hourly"].size(), 2u);
  ASSERT_EQ(perf["summary"].size(), 2u);
  EXPECT_EQ(perf["summary"][0]["tool"], "read_file");
  EXPECT_EQ(perf["summary"][0]["total_calls"], 2);
  EXPECT_EQ(perf["summary"][0]["total_errors"], 1);
  EXPECT_EQ(perf["summary"][0]["max_ms"], 300);
  EXPECT_EQ(perf["daily"].size(), 2u);
  EXPECT_TRUE(ok("surreal_tool_perf", {{"hours", 0}})["hourly"].empty());
  EXPECT_EQ(ok("surreal_tool_perf", {{"hours", 1000}})["hourly"].size(), 2u);
  for (const json& hours : {json(-1), json(1.5), json(4294967296LL), json("2")}) {
    EXPECT_NE(error("surreal_tool_perf", {{"hours", hours}}).find("hours"), std::string::npos) << hours;
  }
}

TEST_F(SurrealConsole, MemoryConsole) {
  EXPECT_EQ(ok("surreal_memory_stats"), json({{"totalFacts", 0}, {"byCategory", json::array()}, {"sessions", 0},
                                              {"projects", 0}, {"relations", 0}, {"recentFacts", json::array()}}));
  const std::string a = save_fact("Graph facts relate", std::nullopt, "kestrune");
  const std::string b = save_fact("Second graph fact");
  const std::string c = save_fact("Third graph fact");
  memory_rows("RELATE (type::record($a))->relates_to->(type::record($b)); "
              "RELATE (type::record($c))->relates_to->(type::record($a));",
              {{"a", a}, {"b", b}, {"c", c}});
  {
    auto guard = handle_->lock();
    db::memory::supersede_fact(*guard->memory, b, c, std::nullopt);  // c is inactive
  }

  const json stats = ok("surreal_memory_stats");
  EXPECT_EQ(stats["totalFacts"], 2);
  EXPECT_EQ(stats["projects"], 1);
  EXPECT_EQ(stats["relations"], 2);
  EXPECT_EQ(stats["recentFacts"].size(), 2u);
  EXPECT_EQ(stats["byCategory"], json::array({{{"category", "fact"}, {"count", 2}}}));

  const json detail = ok("surreal_memory_fact_detail", {{"factId", a}});
  EXPECT_EQ(detail["fact"]["content"], "Graph facts relate");
  ASSERT_EQ(detail["related"].size(), 1u);  // b; c is inactive, a itself is left out
  EXPECT_EQ(detail["related"][0]["id"], b);
  EXPECT_EQ(detail["projects"][0]["projects"][0]["name"], "kestrune");
  EXPECT_EQ(detail["sessions"], json::array({{{"sessions", json::array()}}}));

  const json nothing = ok("surreal_memory_fact_detail", {{"factId", "memory_fact:none"}});
  EXPECT_EQ(nothing, json({{"fact", nullptr}, {"related", json::array()}, {"sessions", json::array()},
                           {"projects", json::array()}}));
  const std::string bad = error("surreal_memory_fact_detail", {{"factId", "x'); DELETE memory_fact; --"}});
  EXPECT_TRUE(bad.starts_with("Take error: ")) << bad;
  EXPECT_EQ(memory_rows("SELECT count() AS n FROM memory_fact GROUP ALL;")[0]["n"], 3);

  // Blank query: the newest facts; limits capped at 200, 50 by default.
  for (int i = 0; i < 205; ++i) save_fact("bulk " + std::to_string(i));
  EXPECT_EQ(ok("surreal_memory_search", {{"query", ""}}).size(), 50u);
  EXPECT_EQ(ok("surreal_memory_search", {{"query", ""}, {"limit", 500}}).size(), 200u);
  EXPECT_EQ(ok("surreal_memory_search", {{"query", "bulk"}, {"limit", 0}}).size(), 0u);
  EXPECT_EQ(ok("surreal_memory_search", {{"query", "graph"}, {"scope", "all"}}).size(), 2u);
  EXPECT_EQ(ok("surreal_memory_search", {{"query", "graph"}, {"category", ""}}).size(), 0u);
}

}  // namespace
}  // namespace kestrune::commands::surreal
