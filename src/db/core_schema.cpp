// The registry and memory databases. Where the statements differ from their first design it is
// for the engine (SurrealDB 3.0): free-form object fields are FLEXIBLE so that nested keys are
// kept, and the cost alert's message rounds before it turns the cost into text.
#include <algorithm>

#include "base/logger.h"
#include "db/query.h"
#include "db/schema.h"

namespace kestrune::db {
namespace {

void logged(const char* line) { base::logger_for("kestrune_lib::db::schema")->info("{}", line); }

// The argument has already run its groups when this is entered; success adds the log line, and a
// failure passes through unchanged and unlogged for the caller to report.
SchemaResult finish(SchemaResult result, const char* line) {
  if (result) logged(line);
  return result;
}

// Two projects may share a name but not a path: the unique index refuses a second row with the
// same path. Definitions here and in the arrays below say IF NOT EXISTS, so running them at each
// open leaves existing ones alone. It also means that an edited field, index, view or event
// reaches only stores that lack it; other stores need a removal first, or a new name.
constexpr SchemaGroup kRegistry[] = {
    {R"sql(
DEFINE TABLE IF NOT EXISTS project SCHEMAFULL;
DEFINE FIELD IF NOT EXISTS name ON project TYPE string;
DEFINE FIELD IF NOT EXISTS path ON project TYPE string;
DEFINE FIELD IF NOT EXISTS db_name ON project TYPE string;
DEFINE FIELD IF NOT EXISTS description ON project TYPE option<string>;
DEFINE FIELD IF NOT EXISTS last_ingested ON project TYPE option<datetime>;
DEFINE FIELD IF NOT EXISTS stats ON project TYPE option<object> FLEXIBLE;
DEFINE FIELD IF NOT EXISTS created_at ON project TYPE datetime DEFAULT time::now();
DEFINE INDEX IF NOT EXISTS idx_project_path ON project FIELDS path UNIQUE;
DEFINE INDEX IF NOT EXISTS idx_project_name ON project FIELDS name;
)sql",
     true},
};

// A fact's embedding may be absent, but one that is given must have 768 numbers to fit the vector
// index, although the field's type accepts any length. The relation tables are unique over in and
// out together: linking fact A to session S twice is refused, while relates_to may hold both A to
// B and B to A, since these are different pairs. The analyzer's snowball filter reduces words to
// stems, so a search for "runs" also finds "running".
constexpr SchemaGroup kMemory[] = {
    {R"sql(
DEFINE TABLE IF NOT EXISTS memory_fact SCHEMAFULL;
DEFINE FIELD IF NOT EXISTS content ON memory_fact TYPE string;
DEFINE FIELD IF NOT EXISTS category ON memory_fact TYPE string DEFAULT 'fact';
DEFINE FIELD IF NOT EXISTS scope ON memory_fact TYPE string DEFAULT 'global';
DEFINE FIELD IF NOT EXISTS tags ON memory_fact TYPE option<array<string>>;
DEFINE FIELD IF NOT EXISTS confidence ON memory_fact TYPE float DEFAULT 1.0;
DEFINE FIELD IF NOT EXISTS source ON memory_fact TYPE option<string>;
DEFINE FIELD IF NOT EXISTS embedding ON memory_fact TYPE option<array<float>>;
DEFINE FIELD IF NOT EXISTS active ON memory_fact TYPE bool DEFAULT true;
DEFINE FIELD IF NOT EXISTS created_at ON memory_fact TYPE datetime DEFAULT time::now();
DEFINE FIELD IF NOT EXISTS updated_at ON memory_fact TYPE datetime DEFAULT time::now();
DEFINE INDEX IF NOT EXISTS idx_fact_category ON memory_fact FIELDS category;
DEFINE INDEX IF NOT EXISTS idx_fact_scope ON memory_fact FIELDS scope;
DEFINE INDEX IF NOT EXISTS idx_fact_active ON memory_fact FIELDS active;
)sql",
     true},
    {R"sql(
DEFINE INDEX IF NOT EXISTS hnsw_fact_embedding ON memory_fact FIELDS embedding HNSW DIMENSION 768 DIST COSINE TYPE F32 EFC 150 M 12;
)sql",
     false},
    {R"sql(
DEFINE ANALYZER IF NOT EXISTS memory_analyzer TOKENIZERS blank, punct FILTERS lowercase, ascii, snowball(english);
DEFINE INDEX IF NOT EXISTS fts_fact_content ON memory_fact FIELDS content FULLTEXT ANALYZER memory_analyzer BM25 HIGHLIGHTS;
)sql",
     false},
    {R"sql(
DEFINE TABLE IF NOT EXISTS memory_session SCHEMAFULL;
DEFINE FIELD IF NOT EXISTS name ON memory_session TYPE option<string>;
DEFINE FIELD IF NOT EXISTS model ON memory_session TYPE option<string>;
DEFINE FIELD IF NOT EXISTS project ON memory_session TYPE option<string>;
DEFINE FIELD IF NOT EXISTS started_at ON memory_session TYPE datetime DEFAULT time::now();
DEFINE FIELD IF NOT EXISTS ended_at ON memory_session TYPE option<datetime>;
)sql",
     true},
    {R"sql(
DEFINE TABLE IF NOT EXISTS memory_project SCHEMAFULL;
DEFINE FIELD IF NOT EXISTS name ON memory_project TYPE string;
DEFINE FIELD IF NOT EXISTS path ON memory_project TYPE option<string>;
DEFINE FIELD IF NOT EXISTS created_at ON memory_project TYPE datetime DEFAULT time::now();
DEFINE INDEX IF NOT EXISTS idx_memproj_name ON memory_project FIELDS name UNIQUE;
)sql",
     true},
    {R"sql(
DEFINE TABLE IF NOT EXISTS discovered_in TYPE RELATION FROM memory_fact TO memory_session;
DEFINE FIELD IF NOT EXISTS discovered_at ON discovered_in TYPE datetime DEFAULT time::now();
DEFINE INDEX IF NOT EXISTS idx_discovered_unique ON discovered_in FIELDS in, out UNIQUE;
DEFINE TABLE IF NOT EXISTS about TYPE RELATION FROM memory_fact TO memory_project;
DEFINE FIELD IF NOT EXISTS confidence ON about TYPE float DEFAULT 1.0;
DEFINE INDEX IF NOT EXISTS idx_about_unique ON about FIELDS in, out UNIQUE;
DEFINE TABLE IF NOT EXISTS supersedes TYPE RELATION FROM memory_fact TO memory_fact;
DEFINE FIELD IF NOT EXISTS reason ON supersedes TYPE option<string>;
DEFINE FIELD IF NOT EXISTS superseded_at ON supersedes TYPE datetime DEFAULT time::now();
DEFINE INDEX IF NOT EXISTS idx_supersedes_unique ON supersedes FIELDS in, out UNIQUE;
DEFINE TABLE IF NOT EXISTS relates_to TYPE RELATION FROM memory_fact TO memory_fact;
DEFINE FIELD IF NOT EXISTS reason ON relates_to TYPE option<string>;
DEFINE INDEX IF NOT EXISTS idx_relates_unique ON relates_to FIELDS in, out UNIQUE;
)sql",
     true},
};

// idx_activity_source_level_ts keeps the entries of each source and level in time order, so a page
// filtered by both reads only the newest stretch of each pair; activity_level_hourly counts them,
// so such a page's total reads a row per hour instead of every entry. Stores made before either
// get it built over their entries at the next open.
constexpr SchemaGroup kActivity[] = {
    {R"sql(
DEFINE TABLE IF NOT EXISTS activity SCHEMAFULL;
DEFINE FIELD IF NOT EXISTS ts ON activity TYPE datetime DEFAULT time::now();
DEFINE FIELD IF NOT EXISTS source ON activity TYPE string;
DEFINE FIELD IF NOT EXISTS source_id ON activity TYPE string;
DEFINE FIELD IF NOT EXISTS source_label ON activity TYPE string DEFAULT '';
DEFINE FIELD IF NOT EXISTS level ON activity TYPE string DEFAULT 'info';
DEFINE FIELD IF NOT EXISTS category ON activity TYPE string DEFAULT '';
DEFINE FIELD IF NOT EXISTS tool ON activity TYPE option<string>;
DEFINE FIELD IF NOT EXISTS summary ON activity TYPE string;
DEFINE FIELD IF NOT EXISTS details ON activity TYPE option<string>;
DEFINE FIELD IF NOT EXISTS cost ON activity TYPE option<float>;
DEFINE FIELD IF NOT EXISTS model ON activity TYPE option<string>;
DEFINE FIELD IF NOT EXISTS meta ON activity TYPE option<object> FLEXIBLE;
DEFINE INDEX IF NOT EXISTS idx_activity_level ON activity FIELDS level;
DEFINE INDEX IF NOT EXISTS idx_activity_category ON activity FIELDS category;
DEFINE INDEX IF NOT EXISTS idx_activity_source_level_ts ON activity FIELDS source, level, ts;
)sql",
     true},
    {R"sql(
REMOVE INDEX IF EXISTS idx_activity_ts ON activity;
REMOVE INDEX IF EXISTS idx_activity_source ON activity;
REMOVE INDEX IF EXISTS idx_activity_source_id ON activity;
)sql",
     false},
    {R"sql(
DEFINE TABLE IF NOT EXISTS activity_by_source AS SELECT source, count() AS count, math::sum(cost ?? 0) AS total_cost FROM activity GROUP BY source;
DEFINE TABLE IF NOT EXISTS activity_by_category AS SELECT category, count() AS count FROM activity GROUP BY category;
DEFINE TABLE IF NOT EXISTS activity_by_tool AS SELECT tool, count() AS count FROM activity WHERE tool IS NOT NONE GROUP BY tool;
DEFINE TABLE IF NOT EXISTS activity_hourly AS SELECT source, time::format(ts, '%Y-%m-%d %H:00') AS hour, count() AS count, math::sum(cost ?? 0) AS total_cost, math::sum(IF level = 'error' THEN 1 ELSE 0 END) AS error_count FROM activity GROUP BY source, hour;
DEFINE TABLE IF NOT EXISTS activity_level_hourly AS SELECT source, level, time::format(ts, '%Y-%m-%d %H:00') AS hour, count() AS count FROM activity GROUP BY source, level, hour;
)sql",
     true},
    {R"sql(
DEFINE ANALYZER IF NOT EXISTS activity_analyzer TOKENIZERS blank, punct FILTERS lowercase, ascii;
DEFINE INDEX IF NOT EXISTS fts_activity_summary ON activity FIELDS summary FULLTEXT ANALYZER activity_analyzer BM25;
)sql",
     false},
};

// Each field has a default, so a writer may leave out what does not apply and the sums still get
// numbers. total_cost is stored as given, not added up from input_cost and output_cost: a row with
// those two alone counts as 0 in the totals and raises no cost alert. Two rows for one model
// costing 0.25 and 0.50 read back from usage_by_model as count 2 and total_cost 0.75.
constexpr SchemaGroup kUsage[] = {
    {R"sql(
DEFINE TABLE IF NOT EXISTS usage SCHEMAFULL;
DEFINE FIELD IF NOT EXISTS ts ON usage TYPE datetime DEFAULT time::now();
DEFINE FIELD IF NOT EXISTS session_id ON usage TYPE string DEFAULT '';
DEFINE FIELD IF NOT EXISTS model ON usage TYPE string DEFAULT '';
DEFINE FIELD IF NOT EXISTS provider ON usage TYPE string DEFAULT 'xAI';
DEFINE FIELD IF NOT EXISTS iteration ON usage TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS input_tokens ON usage TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS output_tokens ON usage TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS reasoning_tokens ON usage TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS cached_tokens ON usage TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS input_cost ON usage TYPE float DEFAULT 0;
DEFINE FIELD IF NOT EXISTS output_cost ON usage TYPE float DEFAULT 0;
DEFINE FIELD IF NOT EXISTS total_cost ON usage TYPE float DEFAULT 0;
DEFINE FIELD IF NOT EXISTS source ON usage TYPE string DEFAULT '';
DEFINE FIELD IF NOT EXISTS images_generated ON usage TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS video_seconds ON usage TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS voice_seconds ON usage TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS web_searches ON usage TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS x_searches ON usage TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS doc_searches ON usage TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS image_edits ON usage TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS tts_characters ON usage TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS stt_seconds ON usage TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS music_seconds ON usage TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS structured_requests ON usage TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS embeddings_texts ON usage TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS planning_reviews ON usage TYPE int DEFAULT 0;
DEFINE INDEX IF NOT EXISTS idx_usage_ts ON usage FIELDS ts;
DEFINE INDEX IF NOT EXISTS idx_usage_session ON usage FIELDS session_id;
DEFINE INDEX IF NOT EXISTS idx_usage_model ON usage FIELDS model;
DEFINE INDEX IF NOT EXISTS idx_usage_provider ON usage FIELDS provider;
)sql",
     true},
    {R"sql(
DEFINE TABLE IF NOT EXISTS usage_by_model AS SELECT model, count() AS count, math::sum(input_tokens) AS input_tokens, math::sum(output_tokens) AS output_tokens, math::sum(total_cost) AS total_cost FROM usage GROUP BY model;
DEFINE TABLE IF NOT EXISTS usage_by_provider AS SELECT provider, count() AS count, math::sum(total_cost) AS total_cost, math::sum(input_tokens) AS input_tokens, math::sum(output_tokens) AS output_tokens, math::sum(images_generated) AS images, math::sum(video_seconds) AS video_seconds FROM usage GROUP BY provider;
DEFINE TABLE IF NOT EXISTS usage_daily AS SELECT time::format(ts, '%Y-%m-%d') AS date, count() AS count, math::sum(input_tokens) AS input_tokens, math::sum(output_tokens) AS output_tokens, math::sum(reasoning_tokens) AS reasoning_tokens, math::sum(total_cost) AS total_cost, math::sum(images_generated) AS images, math::sum(video_seconds) AS video_seconds, math::sum(voice_seconds) AS voice_seconds, math::sum(web_searches) AS web_searches, math::sum(x_searches) AS x_searches, math::sum(doc_searches) AS doc_searches FROM usage GROUP BY date;
)sql",
     true},
};

// DROP makes the engine discard each telemetry row once the views have taken it in, so a view
// added later starts from nothing. The hourly view groups by the hour text that the writer
// supplies, and rows without it gather under ''; the daily view derives its date from ts instead.
// Three calls of a tool in one hour lasting 10, 20 and 60 ms, the last one failed, give call_count
// 3, total_ms 90, avg_ms 30, success_count 2 and error_count 1.
constexpr SchemaGroup kTelemetry[] = {
    {R"sql(
DEFINE TABLE IF NOT EXISTS telemetry DROP SCHEMAFULL;
DEFINE FIELD IF NOT EXISTS ts ON telemetry TYPE datetime DEFAULT time::now();
DEFINE FIELD IF NOT EXISTS session_id ON telemetry TYPE string DEFAULT '';
DEFINE FIELD IF NOT EXISTS tool ON telemetry TYPE string;
DEFINE FIELD IF NOT EXISTS duration_ms ON telemetry TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS result_size ON telemetry TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS success ON telemetry TYPE bool DEFAULT true;
DEFINE FIELD IF NOT EXISTS hour ON telemetry TYPE string DEFAULT '';
)sql",
     true},
    {R"sql(
DEFINE TABLE IF NOT EXISTS tool_perf_hourly AS SELECT tool, hour, count() AS call_count, math::sum(duration_ms) AS total_ms, math::mean(duration_ms) AS avg_ms, math::max(duration_ms) AS max_ms, math::min(duration_ms) AS min_ms, math::sum(result_size) AS total_result_bytes, math::sum(IF success THEN 1 ELSE 0 END) AS success_count, math::sum(IF success THEN 0 ELSE 1 END) AS error_count FROM telemetry GROUP BY tool, hour;
DEFINE TABLE IF NOT EXISTS tool_perf_daily AS SELECT tool, time::format(ts, '%Y-%m-%d') AS date, count() AS call_count, math::mean(duration_ms) AS avg_ms, math::max(duration_ms) AS max_ms, math::sum(IF success THEN 0 ELSE 1 END) AS error_count FROM telemetry GROUP BY tool, date;
)sql",
     true},
};

// The engine itself writes the alert rows through these two events. A cost alert needs more than
// 0.50: exactly 0.50 gives none, 0.51 and 2.0 a warning, 2.01 a critical one. The message rounds
// to four places: 1.23456 becomes 12345.6, then 12346, then 1.2346. An error alert needs more than
// five errors in the last five minutes, so a count of 6 raises one, and so does each further error
// while the count stays above 5. Each limit stands both in its condition and in threshold, and the
// two have to change together.
constexpr SchemaGroup kAlerts[] = {
    {R"sql(
DEFINE TABLE IF NOT EXISTS alert SCHEMAFULL;
DEFINE FIELD IF NOT EXISTS ts ON alert TYPE datetime DEFAULT time::now();
DEFINE FIELD IF NOT EXISTS alert_type ON alert TYPE string;
DEFINE FIELD IF NOT EXISTS severity ON alert TYPE string DEFAULT 'warning';
DEFINE FIELD IF NOT EXISTS message ON alert TYPE string;
DEFINE FIELD IF NOT EXISTS value ON alert TYPE float DEFAULT 0;
DEFINE FIELD IF NOT EXISTS threshold ON alert TYPE float DEFAULT 0;
DEFINE FIELD IF NOT EXISTS session_id ON alert TYPE string DEFAULT '';
DEFINE FIELD IF NOT EXISTS model ON alert TYPE string DEFAULT '';
DEFINE FIELD IF NOT EXISTS acknowledged ON alert TYPE bool DEFAULT false;
DEFINE INDEX IF NOT EXISTS idx_alert_ts ON alert FIELDS ts;
DEFINE INDEX IF NOT EXISTS idx_alert_type ON alert FIELDS alert_type;
)sql",
     true},
    {R"sql(
DEFINE EVENT IF NOT EXISTS usage_cost_spike ON usage WHEN $after.total_cost > 0.50 THEN {
    CREATE alert SET
        alert_type = 'cost_spike',
        severity = IF $after.total_cost > 2.0 THEN 'critical' ELSE 'warning' END,
        message = 'High cost request: $' + <string> <decimal> (math::round($after.total_cost * 10000) / 10000) + ' on ' + $after.model,
        value = $after.total_cost,
        threshold = 0.50,
        session_id = $after.session_id,
        model = $after.model;
};
)sql",
     true},
    {R"sql(
DEFINE EVENT IF NOT EXISTS activity_error_burst ON activity WHEN $after.level = 'error' THEN {
    LET $recent_errors = (SELECT count() AS total FROM activity WHERE level = 'error' AND ts > time::now() - 5m GROUP ALL);
    IF $recent_errors[0].total > 5 {
        CREATE alert SET
            alert_type = 'error_burst',
            severity = 'critical',
            message = <string> $recent_errors[0].total + ' errors in the last 5 minutes',
            value = <float> $recent_errors[0].total,
            threshold = 5.0,
            session_id = $after.source_id,
            model = $after.model ?? '';
    };
};
)sql",
     true},
};

// A row needs only name and code; the other fields have a default or may be absent. Name and
// description have separate full-text indexes over one analyzer, so each can be matched and scored
// by itself. The analyzer comes first in the group because both indexes name it.
constexpr SchemaGroup kComponents[] = {
    {R"sql(
DEFINE TABLE IF NOT EXISTS component SCHEMAFULL;
DEFINE FIELD IF NOT EXISTS name ON component TYPE string;
DEFINE FIELD IF NOT EXISTS description ON component TYPE string DEFAULT '';
DEFINE FIELD IF NOT EXISTS code ON component TYPE string;
DEFINE FIELD IF NOT EXISTS prompt ON component TYPE string DEFAULT '';
DEFINE FIELD IF NOT EXISTS variant_label ON component TYPE string DEFAULT '';
DEFINE FIELD IF NOT EXISTS tags ON component TYPE option<array<string>>;
DEFINE FIELD IF NOT EXISTS preview_mode ON component TYPE string DEFAULT 'single';
DEFINE FIELD IF NOT EXISTS created_at ON component TYPE datetime DEFAULT time::now();
DEFINE FIELD IF NOT EXISTS updated_at ON component TYPE datetime DEFAULT time::now();
DEFINE INDEX IF NOT EXISTS idx_component_name ON component FIELDS name;
DEFINE INDEX IF NOT EXISTS idx_component_tags ON component FIELDS tags;
)sql",
     true},
    {R"sql(
DEFINE ANALYZER IF NOT EXISTS component_analyzer TOKENIZERS blank, punct FILTERS lowercase, ascii, snowball(english);
DEFINE INDEX IF NOT EXISTS fts_component_name ON component COLUMNS name FULLTEXT ANALYZER component_analyzer BM25;
DEFINE INDEX IF NOT EXISTS fts_component_desc ON component COLUMNS description FULLTEXT ANALYZER component_analyzer BM25;
)sql",
     true},
};

// Stores of an earlier version keyed activity rows by UUID; their rows are cleared once.
// Current ids are arrays, whose text contains "[".
constexpr std::string_view kFirstActivityId = "SELECT id FROM activity LIMIT 1;";

// One row stands for the whole table: its key decides whether everything goes. A dash marks the
// old form, but an array key may also hold dashes, so a "[" overrules it. "activity:ab-cd" leads
// to clearing; "activity:['a-b', 7]" and "activity:abcd" do not.
void clear_uuid_keyed_activity(surreal::Client& client, const std::vector<nlohmann::json>& first_id) {
  if (first_id.empty()) return;
  const auto& first = first_id.front();
  std::string id;
  // An id in another shape leaves the text empty, which has no dash, so an unexpected answer does
  // not lead to a deletion.
  if (first.is_object()) {
    if (auto found = first.find("id"); found != first.end() && found->is_string()) id = found->get<std::string>();
  }
  if (id.find('-') == std::string::npos || id.find('[') != std::string::npos) return;
  logged("[activity] Migrating old UUID-keyed records \xE2\x86\x92 complex IDs (clearing old data)");
  (void)client.query("DELETE activity;");
}

void migrate_uuid_keyed_activity(surreal::Client& client) {
  // A failed lookup skips the clearing without an error, so this step does not stop an open.
  if (auto rows = db_query(client, kFirstActivityId)) clear_uuid_keyed_activity(client, *rows);
}

// Every definition of the memory database's steps, in order, as one text.
const std::string& memory_definitions() {
  // Built at the first call and kept for the life of the program, so the returned reference stays
  // valid; if several threads come first together, one builds it and the others wait.
  static const std::string text = [] {
    std::string all;
    // Spans give arrays of different lengths one type to loop over. The order is a dependency: the
    // events in kAlerts sit on the usage and activity tables, so those come earlier.
    // define_memory_database and log_memory_steps keep the same order.
    for (std::span<const SchemaGroup> groups : {std::span<const SchemaGroup>(kMemory), std::span<const SchemaGroup>(kActivity),
                                                std::span<const SchemaGroup>(kUsage), std::span<const SchemaGroup>(kTelemetry),
                                                std::span<const SchemaGroup>(kAlerts), std::span<const SchemaGroup>(kComponents)}) {
      // Each text ends with a semicolon and a newline, so joining needs no separator; a new group
      // has to keep that ending. The group's flag is not carried over, so it has no effect on the
      // joined requests.
      for (const SchemaGroup& group : groups) all += group.statements;
    }
    return all;
  }();
  return text;
}

// The same in one transaction: one commit for all of them instead of one per statement, which
// was most of the store's opening.
const std::string& memory_definitions_transaction() {
  // The joined text must hold no BEGIN or COMMIT of its own, or the outer transaction would be
  // broken up.
  static const std::string text = "BEGIN TRANSACTION;" + memory_definitions() + "COMMIT TRANSACTION;";
  return text;
}

// An empty answer counts as failure: all_of is true for an empty range, so without the first test
// an answer with no results would read as full success.
bool all_succeeded(const surreal::QueryResponse& answered) {
  return !answered.empty() &&
         std::all_of(answered.begin(), answered.end(), [](const surreal::StatementResult& statement) { return statement.ok; });
}

// The joined requests do not pass through finish, so these lines repeat what the single steps log;
// a changed line has to change in both places.
void log_memory_steps() {
  for (const char* line : {"Schema: memory tables initialized", "Schema: activity tables initialized",
                           "Schema: usage tables initialized", "Schema: telemetry tables initialized",
                           "Schema: alerts initialized", "Schema: component_library initialized"}) {
    logged(line);
  }
}

}  // namespace

SchemaResult define_registry_schema(surreal::Client& client) {
  return finish(run_schema_groups(client, kRegistry), "Schema: registry initialized");
}

SchemaResult define_memory_schema(surreal::Client& client) {
  return finish(run_schema_groups(client, kMemory), "Schema: memory tables initialized");
}

// The groups also drop three indexes by name, so a store that still has them loses them here. The
// hourly views cut the time to its hour: an entry at 14:59 counts under 14:00 and one at 15:00
// under 15:00. Where costs are summed, a missing one adds 0.
SchemaResult define_activity_schema(surreal::Client& client) {
  migrate_uuid_keyed_activity(client);
  return finish(run_schema_groups(client, kActivity), "Schema: activity tables initialized");
}

SchemaResult define_usage_schema(surreal::Client& client) {
  return finish(run_schema_groups(client, kUsage), "Schema: usage tables initialized");
}

SchemaResult define_telemetry_schema(surreal::Client& client) {
  return finish(run_schema_groups(client, kTelemetry), "Schema: telemetry tables initialized");
}

// Comes after the activity and usage steps, as its events are attached to their tables.
// alert.model is a plain string while an activity entry may have no model, so the error event
// turns a missing one into ''; its count is cast to float for the value field.
SchemaResult define_alert_schema(surreal::Client& client) {
  return finish(run_schema_groups(client, kAlerts), "Schema: alerts initialized");
}

SchemaResult define_component_schema(surreal::Client& client) {
  return finish(run_schema_groups(client, kComponents), "Schema: component_library initialized");
}

// Can run at each open: definitions that exist are skipped, so a repeat after a partial run adds
// only what is lacking. The attempts go from the cheapest to the most telling, and the registry is
// not touched.
SchemaResult define_memory_database(surreal::Client& client) {
  // Old activity rows go first, as in the steps: a view defined over them would fail.
  migrate_uuid_keyed_activity(client);
  // One transaction for all six steps. A statement failing there leaves nothing behind, and the
  // definitions are sent again as separate statements in one request; only a request refused as
  // a whole (a statement the engine cannot parse, a lost link) goes step by step, which tells
  // which step failed.
  auto answered = client.query(memory_definitions_transaction());
  // The first test keeps *answered from being read when the request itself failed. Suppose one
  // vector index cannot be built: the transaction rolls back all the definitions, and this second
  // request then keeps the others that succeed.
  if (!answered || !all_succeeded(*answered)) answered = client.query(memory_definitions());
  // Any nonempty answer is enough here. A single statement that failed in the second request does
  // not turn the result into an error, so success means that the engine took the request, not that
  // each definition exists.
  if (answered && !answered->empty()) {
    log_memory_steps();
    return {};
  }
  // Each step logs its own line through finish, so log_memory_steps is not called on this path.
  for (auto step : {define_memory_schema, define_activity_schema, define_usage_schema, define_telemetry_schema,
                    define_alert_schema, define_component_schema}) {
    // The first failure ends the run with that step's error; later steps are not tried.
    if (auto defined = step(client); !defined) return defined;
  }
  return {};
}

}  // namespace kestrune::db
