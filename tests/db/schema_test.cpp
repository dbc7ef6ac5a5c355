// The core and code graph schema on the real engine, in memory.
#include "db/schema.h"

#include <gtest/gtest.h>

#include "db/open.h"
#include "db/query.h"
#include "db/support/log_capture.h"

namespace kestrune::db {
namespace {

using nlohmann::json;

// Tests rely on each call opening a store of its own: two clients on the same database name must
// not see each other's rows, or the comparison of stepwise and batched set-up would mean nothing.
std::shared_ptr<surreal::Client> client_on(const std::string& database) {
  auto opened = surreal::Client::connect("mem://", std::chrono::seconds(60));
  EXPECT_TRUE(opened) << opened.error().message;
  EXPECT_TRUE((*opened)->use("kestrune", database));
  return *opened;
}

// A rejected statement fails the test but does not stop it, and the caller gets an empty list.
// Callers that index the result therefore assert its size first. Statements that are expected to
// fail have to go through db_query instead, because this helper would report them.
std::vector<json> rows(surreal::Client& client, std::string_view statement, Bindings bindings = {}) {
  auto result = db_query_bound(client, statement, std::move(bindings));
  EXPECT_TRUE(result) << statement << ": " << (result ? "" : result.error());
  return result ? *result : std::vector<json>{};
}

SchemaResult memory_steps(surreal::Client& client) {
  // The braced list works only while all the steps share one function type, since the loop
  // variable's type is deduced from it.
  for (auto step : {define_memory_schema, define_activity_schema, define_usage_schema, define_telemetry_schema,
                    define_alert_schema, define_component_schema}) {
    // The first failing step ends the run and its error is passed on, so later steps are not
    // tried.
    if (auto done = step(client); !done) return done;
  }
  return {};
}

// Everything the database defines, to compare before and after a second run.
json definitions(surreal::Client& client) {
  json all = json::object();
  auto db = rows(client, "INFO FOR DB;");
  // A query without rows is stored as null, and the loop below then finds no tables to visit.
  all["db"] = db.empty() ? json() : db.front();
  // The loop adds keys to `all` while walking a value inside it. That works because json keeps
  // objects in a std::map, where inserting leaves the other entries in place; a container that
  // moves its entries would break the walk.
  for (const auto& [table, _] : all["db"]["tables"].items()) {
    auto info = rows(client, "INFO FOR TABLE " + table + ";");  // table names from the engine itself
    all[table] = info.empty() ? json() : info.front();
  }
  return all;
}

TEST(CoreSchema, FreshStoreLogsEveryStepOnceInOrderAndASecondRunChangesNothing) {
  // The capture has to exist before the first step runs, because it collects only what is logged
  // during its lifetime.
  testing::LogCapture log;
  auto registry = client_on("registry");
  auto memory = client_on("memory");
  ASSERT_TRUE(define_registry_schema(*registry));
  ASSERT_TRUE(memory_steps(*memory));
  // Comparing the whole list catches a missing, repeated or misplaced line, and any extra line
  // from the same logger. It is read before the second run, whose messages are not part of this
  // check.
  EXPECT_EQ(log.texts("kestrune_lib::db::schema"),
            (std::vector<std::string>{"Schema: registry initialized", "Schema: memory tables initialized",
                                      "Schema: activity tables initialized", "Schema: usage tables initialized",
                                      "Schema: telemetry tables initialized", "Schema: alerts initialized",
                                      "Schema: component_library initialized"}));

  const json registry_before = definitions(*registry);
  const json memory_before = definitions(*memory);
  // Views are listed among the tables, so tool_perf_hourly can be looked up here just like
  // telemetry, which feeds it.
  for (const char* table : {"memory_fact", "activity", "usage", "telemetry", "alert", "component", "usage_daily",
                            "tool_perf_hourly", "relates_to"}) {
    EXPECT_TRUE(memory_before["db"]["tables"].contains(table)) << table;
  }
  EXPECT_TRUE(memory_before["memory_fact"]["indexes"].contains("hnsw_fact_embedding"));
  EXPECT_TRUE(memory_before["memory_fact"]["indexes"].contains("fts_fact_content"));
  EXPECT_TRUE(memory_before["activity"]["events"].contains("activity_error_burst"));

  ASSERT_TRUE(define_registry_schema(*registry));
  ASSERT_TRUE(memory_steps(*memory));
  // The comparison covers the database and each of its tables, so a field, index or event that a
  // repeated definition altered would show up as a difference.
  EXPECT_EQ(definitions(*registry), registry_before);
  EXPECT_EQ(definitions(*memory), memory_before);
}

TEST(CoreSchema, FreeFormObjectsKeepNestedKeys) {
  auto registry = client_on("registry");
  auto memory = client_on("memory");
  ASSERT_TRUE(define_registry_schema(*registry));
  ASSERT_TRUE(memory_steps(*memory));
  // The stats value is bound as a parameter, and the nested object is there because a field that
  // accepts only declared keys could keep the outer object and still lose "a".
  auto project = rows(*registry, "CREATE project SET name = 'p', path = '/p', db_name = 'project_p', stats = $stats;",
                      {{"stats", {{"files", 3}, {"nested", {{"a", 1}}}}}});
  ASSERT_EQ(project.size(), 1u);
  // Each two-item list that begins with a string is read by json as a key and its value, so these
  // braces build objects and not arrays.
  EXPECT_EQ(project.front()["stats"], json({{"files", 3}, {"nested", {{"a", 1}}}}));
  auto activity = rows(*memory, "CREATE activity SET source = 's', source_id = 'i', summary = 'x', meta = $meta;",
                       {{"meta", {{"k", "v"}}}});
  ASSERT_EQ(activity.size(), 1u);
  EXPECT_EQ(activity.front()["meta"], json({{"k", "v"}}));
}

TEST(CoreSchema, CostSpikeAlertsAboveHalfADollarAndCriticalAboveTwo) {
  auto memory = client_on("memory");
  ASSERT_TRUE(memory_steps(*memory));
  struct Case {
    double cost;
    const char* severity;  // null: no alert
  };
  // Both limits are exclusive: 0.50 raises nothing and 0.51 a warning, while 2.0 is still a
  // warning and 2.01 is critical.
  const Case cases[] = {{0.50, nullptr}, {0.51, "warning"}, {2.0, "warning"}, {2.01, "critical"}};
  for (const Case& c : cases) {
    // Alerts from the previous case are removed so that the size check below counts only the alert
    // of this one. The usage rows stay, which shows that the alert depends on the single request
    // and not on a running total.
    rows(*memory, "DELETE alert;");
    rows(*memory, "CREATE usage SET total_cost = $cost, model = 'grok', session_id = 's1';", {{"cost", c.cost}});
    // The alert is read straight after the usage row is created, so the event must have finished
    // by the time CREATE returns.
    auto alerts = rows(*memory, "SELECT * FROM alert;");
    if (!c.severity) {
      EXPECT_TRUE(alerts.empty()) << c.cost;
      continue;
    }
    ASSERT_EQ(alerts.size(), 1u) << c.cost;
    EXPECT_EQ(alerts[0]["severity"], c.severity) << c.cost;
    EXPECT_EQ(alerts[0]["alert_type"], "cost_spike");
    // The stored threshold is the warning limit even for a critical alert: a cost of 2.01 is
    // recorded with threshold 0.5.
    EXPECT_EQ(alerts[0]["threshold"], 0.5);
    EXPECT_EQ(alerts[0]["session_id"], "s1");
    EXPECT_EQ(alerts[0]["value"], c.cost);
    // Only the start and end of the message are compared here; how the amount is rounded is
    // checked once, after the loop.
    EXPECT_TRUE(alerts[0]["message"].get<std::string>().starts_with("High cost request: $")) << alerts[0]["message"];
    EXPECT_TRUE(alerts[0]["message"].get<std::string>().ends_with(" on grok")) << alerts[0]["message"];
  }
  rows(*memory, "DELETE alert;");
  // The amount is rounded to four decimals, so 1.23456 appears as 1.2346. This row has no
  // session_id, and the alert must still be written.
  rows(*memory, "CREATE usage SET total_cost = 1.23456, model = 'grok';");
  EXPECT_EQ(rows(*memory, "SELECT VALUE message FROM alert;"), std::vector<json>{"High cost request: $1.2346 on grok"});
}

TEST(CoreSchema, SixthErrorWithinFiveMinutesRaisesTheBurstAlert) {
  auto memory = client_on("memory");
  ASSERT_TRUE(memory_steps(*memory));
  // The alert needs more than five errors: rows 1 to 5 leave the table empty, and row 6 raises one
  // alert with value 6 against threshold 5.
  for (int i = 1; i <= 6; ++i) {
    rows(*memory, "CREATE activity SET source = 'agent', source_id = 'run-7', summary = 'failed', level = 'error';");
    // The filter keeps alerts of other types out of the count.
    auto alerts = rows(*memory, "SELECT * FROM alert WHERE alert_type = 'error_burst';");
    if (i < 6) {
      EXPECT_TRUE(alerts.empty()) << i;
      continue;
    }
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]["value"], 6.0);
    EXPECT_EQ(alerts[0]["threshold"], 5.0);
    // The alert takes its session_id from the activity's source_id. An activity names no model, so
    // that field is an empty string instead of being absent.
    EXPECT_EQ(alerts[0]["session_id"], "run-7");
    EXPECT_EQ(alerts[0]["model"], "");
    EXPECT_EQ(alerts[0]["message"], "6 errors in the last 5 minutes");
  }
}

TEST(CoreSchema, TelemetryRowsFeedOnlyTheViews) {
  auto memory = client_on("memory");
  ASSERT_TRUE(memory_steps(*memory));
  rows(*memory, "CREATE telemetry SET tool = 'read_file', duration_ms = 10, hour = '10', success = false;");
  // This row leaves success out and must not count as an error. Both rows share a tool and an
  // hour, so they fall into one group: 2 calls, 10 + 30 = 40 ms, 1 error.
  rows(*memory, "CREATE telemetry SET tool = 'read_file', duration_ms = 30, hour = '10';");
  // The telemetry table keeps no rows of its own, so code that needs these figures has to read the
  // views.
  EXPECT_TRUE(rows(*memory, "SELECT * FROM telemetry;").empty());
  auto hourly = rows(*memory, "SELECT * FROM tool_perf_hourly;");
  ASSERT_EQ(hourly.size(), 1u);
  EXPECT_EQ(hourly[0]["call_count"], 2);
  EXPECT_EQ(hourly[0]["total_ms"], 40);
  EXPECT_EQ(hourly[0]["error_count"], 1);
}

TEST(ActivityMigration, ClearsUuidKeyedRowsOnly) {
  struct Case {
    const char* name;
    const char* setup;
    bool cleared;
  };
  const Case cases[] = {
      {"uuid keys", "CREATE activity:u'0191a4c6-0b5e-7c3e-9a1d-2f3e4d5c6b7a' SET summary = 'old';", true},
      {"array keys with a date", "CREATE activity:['chat', 's1', d'2025-06-01T10:00:00Z'] SET summary = 'new';", false},
      {"plain text keys", "CREATE activity:plain SET summary = 'other';", false},
  };
  for (const Case& c : cases) {
    testing::LogCapture log;
    auto memory = client_on("memory");
    // The older table must exist with its row before the schema step runs, since the step decides
    // from the stored keys whether to clear it. It is schemaless so that a row with nothing but a
    // summary is accepted.
    rows(*memory, std::string("DEFINE TABLE activity SCHEMALESS;") + c.setup);
    ASSERT_TRUE(define_activity_schema(*memory)) << c.name;
    const bool logged = log.contains("Migrating old UUID-keyed records");
    // The message and the deletion must go together: a store whose rows are kept must not report a
    // migration.
    EXPECT_EQ(logged, c.cleared) << c.name;
    EXPECT_EQ(rows(*memory, "SELECT * FROM activity;").empty(), c.cleared) << c.name;
  }
}

// A store made before the source, level and time index and the hourly counts per source and level
// gets both at the next open, built over the entries it already holds, whichever way the steps
// are sent.
TEST(ActivityMigration, StoredEntriesGetTheSourceLevelTimeIndex) {
  // The loop stores three entries at 10:00:01, 10:00:02 and 10:00:03. The second has level info
  // and the other two warn, which gives the counts expected below. Their array keys are not UUIDs,
  // so the migration leaves them in place.
  const std::string before_index =
      "DEFINE TABLE activity SCHEMAFULL; DEFINE FIELD ts ON activity TYPE datetime; DEFINE FIELD source ON activity "
      "TYPE string; DEFINE FIELD source_id ON activity TYPE string; DEFINE FIELD level ON activity TYPE string; "
      "DEFINE FIELD summary ON activity TYPE string; DEFINE INDEX idx_activity_level ON activity FIELDS level;"
      "FOR $i IN [1, 2, 3] { CREATE type::record('activity', ['chat', 's1', d'2025-06-01T10:00:00Z' + <duration> "
      "(<string> $i + 's'), <string> $i]) SET ts = d'2025-06-01T10:00:00Z' + <duration> (<string> $i + 's'), source = "
      "'chat', source_id = 's1', level = IF $i = 2 THEN 'info' ELSE 'warn' END, summary = 'old'; };";
  // Runs the same store through the single activity step and through the combined request for the
  // whole memory database.
  for (auto open : {define_activity_schema, define_memory_database}) {
    auto memory = client_on("memory");
    rows(*memory, before_index);
    ASSERT_TRUE(open(*memory));
    const auto info = rows(*memory, "INFO FOR TABLE activity;");
    ASSERT_FALSE(info.empty());
    EXPECT_TRUE(info.front()["indexes"].contains("idx_activity_source_level_ts"));
    // Naming the index makes the query read through it. An index that was defined but not filled
    // from the stored entries would return fewer than the two warn rows.
    const auto warned = rows(*memory,
                             "SELECT VALUE summary FROM activity WITH INDEX idx_activity_source_level_ts WHERE source = "
                             "'chat' AND level = 'warn' AND ts >= d'2025-06-01T10:00:00Z';");
    EXPECT_EQ(warned.size(), 2u);
    // All three entries fall within the hour starting at 10:00, so there is one group per level:
    // info with 1 and warn with 2. Sorting by level fixes the order for the comparison.
    const auto counted = rows(*memory, "SELECT source, level, hour, count FROM activity_level_hourly ORDER BY level;");
    EXPECT_EQ(json(counted), json::parse(R"([{"source": "chat", "level": "info", "hour": "2025-06-01 10:00", "count": 1},
                                             {"source": "chat", "level": "warn", "hour": "2025-06-01 10:00", "count": 2}])"));
  }
}

// The memory database's steps in one request leave what the steps leave one by one: on a fresh
// store, on one with UUID-keyed activity rows (cleared before the views over them are defined),
// and where one definition fails (the others still take effect, as when each ran by itself).
TEST(MemoryDatabase, OneRequestLeavesWhatTheStepsLeave) {
  struct Case {
    const char* name;
    const char* setup;
    bool activity_cleared;
    bool name_index;
  };
  // In the last case two projects share a name, so the unique index idx_memproj_name cannot be
  // built, which is the failing definition this test needs.
  const Case cases[] = {
      {"fresh store", "", false, true},
      {"uuid-keyed activity",
       "DEFINE TABLE activity SCHEMALESS; CREATE activity:u'0191a4c6-0b5e-7c3e-9a1d-2f3e4d5c6b7a' SET summary = 'old';",
       true, true},
      {"a unique index over duplicates",
       "CREATE memory_project:a SET name = 'same'; CREATE memory_project:b SET name = 'same';", false, false},
  };
  for (const Case& c : cases) {
    // Two separate stores get the same setup, one for each way of running the steps.
    auto stepwise = client_on("memory");
    auto batched = client_on("memory");
    if (*c.setup) {
      rows(*stepwise, c.setup);
      rows(*batched, c.setup);
    }
    (void)memory_steps(*stepwise);  // stops at a failed required step; the request does not
    // The capture starts after the stepwise run, which may log the same migration message; created
    // earlier, it could not tell which run had written it.
    testing::LogCapture log;
    // The request reports success even when the unique index could not be built, so a true result
    // does not prove that every definition took effect.
    ASSERT_TRUE(define_memory_database(*batched)) << c.name;
    EXPECT_EQ(log.contains("Migrating old UUID-keyed records"), c.activity_cleared) << c.name;
    // Components are the last step, so this line shows that the request ran to its end, past the
    // failed index in the third case.
    EXPECT_TRUE(log.contains("Schema: component_library initialized")) << c.name;
    const json defined = definitions(*batched);
    EXPECT_EQ(defined["memory_project"]["indexes"].contains("idx_memproj_name"), c.name_index) << c.name;
    EXPECT_TRUE(defined["db"]["tables"].contains("component")) << c.name;
    // The two stores are compared only when the index could be built. With duplicates the stepwise
    // run stops at the failure and lacks the later tables, so a difference there is expected.
    if (c.name_index) {
      EXPECT_EQ(defined, definitions(*stepwise)) << c.name;
    }
    if (c.activity_cleared) {
      EXPECT_TRUE(rows(*batched, "SELECT * FROM activity;").empty()) << c.name;
    }
  }
}

TEST(SchemaGroups, RequiredFailureStopsBestEffortFailureDoesNot) {
  auto client = client_on("memory");
  // The flag marks a group as required. The second group cannot be parsed but is best effort, so
  // it is passed over. The third parses, and its failing cast does not count. The fourth is
  // required and cannot be parsed, so it ends the run before the fifth is sent.
  const SchemaGroup groups[] = {
      {"DEFINE TABLE IF NOT EXISTS first;", true},
      {"DEFINE NONSENSE;", false},
      {"DEFINE TABLE IF NOT EXISTS second; CREATE second:1 SET x = <int> 'not a number';", true},
      {"DEFINE BROKEN;", true},
      {"DEFINE TABLE IF NOT EXISTS never;", true},
  };
  auto result = run_schema_groups(*client, groups);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Parse error")) << result.error();
  auto tables = rows(*client, "INFO FOR DB;").front()["tables"];
  EXPECT_TRUE(tables.contains("first"));
  EXPECT_TRUE(tables.contains("second"));  // a statement rejected inside an accepted call is not looked at
  EXPECT_FALSE(tables.contains("never"));
}

class CodeGraphSchema : public ::testing::Test {
 protected:
  // Every test starts from a new store that already holds the code graph schema; if defining it
  // fails, the test body is skipped.
  void SetUp() override {
    client = client_on("project_demo");
    ASSERT_TRUE(define_code_graph_schema(*client));
  }
  std::shared_ptr<surreal::Client> client;
};

TEST_F(CodeGraphSchema, TablesDefaultsAndComputedCallerCount) {
  auto tables = rows(*client, "INFO FOR DB;").front()["tables"];
  for (const char* table : {"code_function", "code_file", "code_calls", "code_contains"}) {
    EXPECT_TRUE(tables.contains(table)) << table;
  }
  // Three functions call f and nothing calls k. The rows leave out language, and the edges leave
  // out weight and call_type, so that the defaults checked below come from the schema.
  rows(*client,
       "CREATE code_function:f SET name = 'f', file = 'a.rs', qualified_id = 'a::f', line_start = 1, line_end = 2;"
       "CREATE code_function:g SET name = 'g', file = 'a.rs', qualified_id = 'a::g', line_start = 3, line_end = 4;"
       "CREATE code_function:h SET name = 'h', file = 'a.rs', qualified_id = 'a::h', line_start = 5, line_end = 6;"
       "CREATE code_function:k SET name = 'k', file = 'a.rs', qualified_id = 'a::k', line_start = 7, line_end = 8;"
       "RELATE code_function:g->code_calls->code_function:f; RELATE code_function:h->code_calls->code_function:f;"
       "RELATE code_function:k->code_calls->code_function:f;");
  auto f = rows(*client, "SELECT language, caller_count FROM code_function:f;");
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0]["language"], "unknown");
  // The rows never set caller_count; it follows from the incoming code_calls edges, here those
  // from g, h and k.
  EXPECT_EQ(f[0]["caller_count"], 3);
  // A function without callers gets 0, not a null that readers would have to handle.
  EXPECT_EQ(rows(*client, "SELECT VALUE caller_count FROM code_function:k;"), std::vector<json>{0});
  auto edge = rows(*client, "SELECT weight, call_type FROM code_calls LIMIT 1;");
  ASSERT_EQ(edge.size(), 1u);
  EXPECT_EQ(edge[0]["weight"], 1);
  EXPECT_EQ(edge[0]["call_type"], "direct");
}

TEST_F(CodeGraphSchema, UniqueEdgesAndRepeatablePaths) {
  rows(*client,
       "CREATE code_function:f SET name = 'f', file = 'a.rs', qualified_id = 'a::f', line_start = 1, line_end = 2;"
       "CREATE code_file:a SET path = 'a.rs'; CREATE code_file:b SET path = 'a.rs';");
  // Two file records may hold the same path, so a path alone does not identify one record.
  EXPECT_EQ(rows(*client, "SELECT VALUE path FROM code_file;").size(), 2u);
  // An edge from a function to itself is allowed, as recursion needs. Only the repeat of the same
  // pair is refused, which a writer must expect when it stores a call twice.
  ASSERT_TRUE(db_query(*client, "RELATE code_function:f->code_calls->code_function:f;"));
  EXPECT_FALSE(db_query(*client, "RELATE code_function:f->code_calls->code_function:f;"));
  ASSERT_TRUE(db_query(*client, "RELATE code_file:a->code_contains->code_function:f;"));
  EXPECT_FALSE(db_query(*client, "RELATE code_file:a->code_contains->code_function:f;"));
}

TEST_F(CodeGraphSchema, SecondRunChangesNothing) {
  const json before = definitions(*client);
  ASSERT_TRUE(define_code_graph_schema(*client));
  EXPECT_EQ(definitions(*client), before);
  // The vector index belongs to code_embedding, not to the function table.
  EXPECT_TRUE(before["code_embedding"]["indexes"].contains("hnsw_code_embedding"));
  EXPECT_TRUE(before["code_function"]["fields"].contains("caller_count"));
}

// A graph stored by an older build keeps its vectors inside the function rows, under the layout a
// cloud copy still has. Opening it moves each vector to its own row: a batch already moved before
// a stop stays, a vector the index cannot hold is dropped, nothing is left in the function rows.
TEST(CodeGraphVectors, StoredVectorsMoveOutOfTheFunctionRows) {
  auto client = client_on("project_old");
  ASSERT_TRUE(run_schema_groups(*client, code_graph_schema_groups()));
  // The index accepts only vectors of its own length, so it has to go before the two-item vector
  // of c can be stored.
  ASSERT_TRUE(db_query(*client, "REMOVE INDEX hnsw_code_embedding ON code_function;"));
  // Builds the text of a 768-item vector: 1.0, then 767 more items, all 0.0 except 0.25 at
  // position 5. The two distinct values let the check after the move notice lost or shifted items.
  std::string vector = "[1.0";
  for (int i = 1; i < 768; ++i) vector += i == 5 ? ", 0.25" : ", 0.0";
  vector += "]";
  // The four rows cover the possible states: a was already moved, b is still to be moved, c has a
  // vector of the wrong length, and d has none.
  for (const char* key : {"a", "b", "c", "d"}) {
    rows(*client, std::string("CREATE code_function:") + key + " SET name = '" + key +
                      "', file = 'm.go', qualified_id = 'm::" + key + "', line_start = 1, line_end = 2;");
  }
  rows(*client, "UPDATE code_function:a SET embedding = " + vector + "; UPDATE code_function:b SET embedding = " +
                    vector + "; UPDATE code_function:c SET embedding = [0.5, 0.5];");
  // As if an earlier open had moved a's batch before the process stopped.
  rows(*client,
       "DEFINE TABLE code_embedding SCHEMAFULL; DEFINE FIELD function_ref ON code_embedding TYPE "
       "record<code_function> REFERENCE ON DELETE CASCADE; DEFINE FIELD embedding ON code_embedding TYPE "
       "array<float>; CREATE code_embedding:a SET function_ref = code_function:a, embedding = (SELECT VALUE "
       "embedding FROM ONLY code_function:a); UPDATE code_function:a SET embedding = NONE;");

  ASSERT_TRUE(define_code_graph_schema(*client));
  // Only a and b have vector rows: a is not moved twice, c is dropped, and d has nothing to move.
  // The inner query sorts by key, so the order is fixed.
  EXPECT_EQ(rows(*client, "SELECT VALUE key FROM (SELECT record::id(function_ref) AS key FROM code_embedding ORDER BY key);"),
            (std::vector<json>{"a", "b"}));
  // The moved row takes the key of its function, so b's vector is found under code_embedding:b.
  const auto moved = rows(*client, "SELECT VALUE embedding FROM code_embedding:b;");
  ASSERT_EQ(moved.size(), 1u);
  ASSERT_EQ(moved[0].size(), 768u);
  EXPECT_EQ(moved[0][0], 1.0);
  EXPECT_EQ(moved[0][5], 0.25);
  const json info = rows(*client, "INFO FOR TABLE code_function;").at(0);
  EXPECT_FALSE(info["fields"].contains("embedding"));
  EXPECT_FALSE(info["indexes"].contains("hnsw_code_embedding"));
  // Removing a field's definition does not by itself erase values already stored, so the rows are
  // checked as well as the table's definition.
  for (const auto& row : rows(*client, "SELECT * FROM code_function;")) EXPECT_FALSE(row.contains("embedding"));
  const json after = definitions(*client);
  EXPECT_TRUE(after["code_embedding"]["indexes"].contains("hnsw_code_embedding"));
  // A further open finds nothing left to move and must leave the definitions as they are.
  ASSERT_TRUE(define_code_graph_schema(*client));
  EXPECT_EQ(definitions(*client), after);

  // A vector goes with its function, however the function is deleted.
  rows(*client, "DELETE code_function WHERE file = 'm.go' AND name = 'a';");
  // The function is deleted by a condition and not by its id, and the reference on function_ref
  // still removes the vector of a while leaving that of b.
  EXPECT_EQ(rows(*client, "SELECT VALUE record::id(id) FROM code_embedding;"), (std::vector<json>{"b"}));
}

}  // namespace
}  // namespace kestrune::db
