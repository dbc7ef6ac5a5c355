/*
 * Reads a project's four local code-graph tables whole into memory, reshapes each row into a
 * staging row, and sends the rows to the cloud database in batches. Staging rows keep the record
 * they stand for under `target`, or `src` and `dst` for relations, and one final statement block
 * on the cloud side turns them into the live tables. `cloud_sync_project_run` fixes the order:
 * select the local project, define the cloud schema, read everything, reset staging, stage, swap,
 * drop staging, refresh the registry. The row builders are passed to `SyncRun::stage`, which
 * leaves out a row when its builder returns nothing.
 */
#include "commands/cloud/project_sync.h"

#include <spdlog/spdlog.h>

#include "commands/cloud/cloud_requests.h"
#include "db/cloud.h"
#include "db/code_graph/queries.h"
#include "db/projects.h"
#include "db/schema.h"
#include "db/value_json.h"
#include "base/logger.h"
#include "records/rows.h"

namespace kestrune::commands::cloud {
namespace {

namespace surreal = db::surreal;
using surreal::Array;
using surreal::Object;
using surreal::Value;

constexpr const char* kLogTarget = "kestrune_lib::commands::cloud";

std::shared_ptr<spdlog::logger> log() { return base::logger_for(kLogTarget); }

// ---- reading local rows -------------------------------------------------------------------

// The rows of a local read as SurrealDB values, so that record ids stay record ids.
std::expected<Array, std::string> read_rows(surreal::Client& client, std::string_view statement) {
  // Pass one statement at a time: only the first result is looked at. A failure can come from the
  // query call or from the statement's own `ok` flag, and both become the error text.
  auto response = client.query(statement);
  if (!response) return std::unexpected(response.error().message);
  if (response->empty()) return Array{};
  const auto& first = response->front();
  if (!first.ok) return std::unexpected("Take error: " + first.error);
  // A result that is not an array counts as no rows, the same as an empty response.
  if (const auto* rows = first.result.get_if<Array>()) return *rows;
  return Array{};
}

const Value* field(const Value& row, std::string_view key) { return row.member(key); }

// Falls back for a missing field and for a value that is not text. Text that is present but empty
// is kept.
std::string text_or(const Value* value, std::string fallback) {
  if (value) {
    if (const auto* text = value->get_if<std::string>()) return *text;
  }
  return fallback;
}

std::int64_t non_negative_or(const Value* value, std::int64_t fallback) {
  if (value) {
    if (const auto* n = value->get_if<std::int64_t>(); n && *n >= 0) return *n;
  }
  return fallback;
}

// Keeps negative integers as they are, unlike `non_negative_or`.
std::int64_t integer_or_zero(const Value* value) {
  if (value) {
    if (const auto* n = value->get_if<std::int64_t>()) return *n;
  }
  return 0;
}

// The pointer refers to the value inside the row, so it is usable only while that row is alive.
const surreal::RecordId* record_of(const Value* value) { return value ? value->get_if<surreal::RecordId>() : nullptr; }

// The numeric elements of an embedding, each as the 32-bit value the index stores.
Array embedding_values(const Array& items) {
  Array out;
  out.reserve(items.size());
  for (const Value& item : items) {
    // Going through float rounds to what 32 bits can hold: 0.1 becomes 0.10000000149011612 and the
    // integer 16777217 becomes 16777216. Elements that are neither kind of number are dropped, so
    // the result can be shorter than the input.
    if (const auto* d = item.get_if<double>()) out.emplace_back(static_cast<double>(static_cast<float>(*d)));
    else if (const auto* i = item.get_if<std::int64_t>()) out.emplace_back(static_cast<double>(static_cast<float>(*i)));
  }
  return out;
}

// Null, a value of another kind and an empty array all give null. `function_row` and the final
// count of embeddings share this test, so both have the same idea of a function that has a vector.
const Array* non_empty_array(const Value* value) {
  const auto* items = value ? value->get_if<Array>() : nullptr;
  return items && !items->empty() ? items : nullptr;
}

// ---- staged rows: the cloud rows to be, each naming the record it becomes -----------------

std::optional<Object> file_row(const Value& row) {
  // The record id travels as `target` because a staging row is a record of its own table with its
  // own id; the swap selects `target AS id` to give the row its real identity. Without a record id
  // there is nothing to become, so the row is left out.
  const auto* id = record_of(field(row, "id"));
  if (!id) return std::nullopt;
  return Object{{"target", *id},
                {"path", text_or(field(row, "path"), "")},
                {"language", text_or(field(row, "language"), "unknown")},
                {"line_count", non_negative_or(field(row, "line_count"), 0)}};
}

std::optional<Object> function_row(const Value& row, bool include_embeddings) {
  const auto* id = record_of(field(row, "id"));
  if (!id) return std::nullopt;
  Array tags;
  // Missing tags or tags that are no array leave the list empty, and elements that are not text
  // are skipped: ["a", 3, "b"] is staged as ["a", "b"].
  if (const auto* items = field(row, "tags") ? field(row, "tags")->get_if<Array>() : nullptr) {
    for (const Value& tag : *items) {
      if (tag.is<std::string>()) tags.push_back(tag);
    }
  }
  Object out{{"target", *id},
             {"name", text_or(field(row, "name"), "")},
             {"file", text_or(field(row, "file"), "")},
             {"qualified_id", text_or(field(row, "qualified_id"), "")},
             {"line_start", integer_or_zero(field(row, "line_start"))},
             {"line_end", integer_or_zero(field(row, "line_end"))},
             {"language", text_or(field(row, "language"), "")},
             {"tags", std::move(tags)}};
  // Code and embedding have no default: the key is left out of the staged row when there is no
  // usable value, so "no code" stays distinct from empty code.
  if (const Value* code = field(row, "code"); code && code->is<std::string>()) out.emplace("code", *code);
  if (include_embeddings) {
    if (const Array* embedding = non_empty_array(field(row, "embedding"))) {
      out.emplace("embedding", embedding_values(*embedding));
    }
  }
  return out;
}

// A relation row, or nothing when either end is missing.
std::optional<Object> relation_row(const Value& row) {
  // The ends are staged as plain `src` and `dst` fields; they become `in` and `out` again when the
  // swap inserts them as relations.
  const auto* in = record_of(field(row, "in"));
  const auto* out = record_of(field(row, "out"));
  if (!in || !out) return std::nullopt;
  return Object{{"src", *in}, {"dst", *out}};
}

std::optional<Object> call_row(const Value& row) {
  auto relation = relation_row(row);
  if (!relation) return std::nullopt;
  // A call with a missing or negative weight counts as one call; a stored 0 is kept.
  relation->emplace("weight", non_negative_or(field(row, "weight"), 1));
  relation->emplace("call_type", text_or(field(row, "call_type"), "direct"));
  return relation;
}

// Sent after staging whether it succeeded or not, so it has to work whichever of the tables exist.
constexpr std::string_view kDropStaging =
    "REMOVE TABLE IF EXISTS sync_stage_code_file; REMOVE TABLE IF EXISTS sync_stage_code_function; "
    "REMOVE TABLE IF EXISTS sync_stage_code_calls; REMOVE TABLE IF EXISTS sync_stage_code_contains;";

// Empty staging tables, defined even when nothing will be staged in them: the engine refuses
// to read a table that does not exist.
constexpr std::string_view kResetStaging =
    "REMOVE TABLE IF EXISTS sync_stage_code_file; REMOVE TABLE IF EXISTS sync_stage_code_function; "
    "REMOVE TABLE IF EXISTS sync_stage_code_calls; REMOVE TABLE IF EXISTS sync_stage_code_contains; "
    "DEFINE TABLE sync_stage_code_file SCHEMALESS; DEFINE TABLE sync_stage_code_function SCHEMALESS; "
    "DEFINE TABLE sync_stage_code_calls SCHEMALESS; DEFINE TABLE sync_stage_code_contains SCHEMALESS;";

// Swaps the staged copy in for the cloud's code graph, all or nothing.
constexpr std::string_view kReplaceFromStaging =
    "BEGIN TRANSACTION;\n"
    "DELETE code_contains; DELETE code_calls; DELETE code_function; DELETE code_file;\n"
    "INSERT INTO code_file (SELECT target AS id, path, language, line_count FROM sync_stage_code_file);\n"
    "INSERT INTO code_function (SELECT target AS id, name, file, qualified_id, line_start, line_end, language, "
    "tags, code, embedding FROM sync_stage_code_function);\n"
    "INSERT RELATION INTO code_calls (SELECT src AS in, dst AS out, weight, call_type FROM sync_stage_code_calls);\n"
    "INSERT RELATION INTO code_contains (SELECT src AS in, dst AS out FROM sync_stage_code_contains);\n"
    "COMMIT TRANSACTION;";

// Sent on every sync, so each definition is conditional and leaves an existing one alone. Paths
// are unique while names may repeat: two rows with the same path make the insert fail, and with it
// the whole replacing transaction.
constexpr std::string_view kRegistrySchema =
    "DEFINE TABLE IF NOT EXISTS project SCHEMAFULL;\n"
    "DEFINE FIELD IF NOT EXISTS name ON project TYPE string;\n"
    "DEFINE FIELD IF NOT EXISTS path ON project TYPE string;\n"
    "DEFINE FIELD IF NOT EXISTS db_name ON project TYPE string;\n"
    "DEFINE FIELD IF NOT EXISTS description ON project TYPE option<string>;\n"
    "DEFINE FIELD IF NOT EXISTS last_ingested ON project TYPE option<datetime>;\n"
    "DEFINE FIELD IF NOT EXISTS stats ON project TYPE option<object> FLEXIBLE;\n"
    "DEFINE FIELD IF NOT EXISTS created_at ON project TYPE datetime DEFAULT time::now();\n"
    "DEFINE INDEX IF NOT EXISTS idx_project_path ON project FIELDS path UNIQUE;\n"
    "DEFINE INDEX IF NOT EXISTS idx_project_name ON project FIELDS name;";

// The cloud registry is replaced in one transaction too.
constexpr std::string_view kReplaceRegistry =
    "BEGIN TRANSACTION; DELETE project; INSERT INTO project $rows; "
    "UPDATE project SET last_ingested = time::now(); COMMIT TRANSACTION;";

// The state of one sync: where events go, and which client and database receive the requests. It
// holds the app and client by reference and must not outlive them, which is why it is created
// inside the cloud slot's read callback. The database name is its own copy and goes along with
// each request.
class SyncRun {
 public:
  SyncRun(shell::AppHandle& app, surreal::Client& cloud, std::string database)
      : app_(app), cloud_(cloud), database_(std::move(database)) {}

  void progress(const SyncProgress& payload) { shell::emit(app_, kCloudSyncProgress, payload); }

  // Sends one request in the project's database; its first failure is the error.
  std::expected<void, std::string> send(std::string_view statements, Object variables = {}) {
    auto answer = cloud_request(cloud_, database_, statements, std::move(variables));
    // A request can be answered while one of its statements was refused, so the answer is searched
    // as well. Without the second check a refused batch would pass as staged and the swap would go
    // ahead without its rows.
    if (!answer) return std::unexpected(answer.error().message);
    if (auto failed = first_failure(*answer)) return std::unexpected(*failed);
    return {};
  }

  // Stages `rows` in batches of 100 into `table`, with a progress event after each batch
  // when `phase` is given.
  template <class Build>
  std::expected<void, std::string> stage(const Array& rows, std::string_view table, std::string_view phase,
                                         Build build) {
    // The table name becomes part of the statement text, so callers pass fixed names; the rows
    // travel separately as the bound variable `$rows`.
    const std::string statement = "INSERT INTO " + std::string(table) + " $rows;";
    // 250 rows go out as 0-99, 100-199 and 200-249, reported as 100, 200 and 250 of 250. With no
    // rows the loop does not run: nothing is sent, no event follows, and the call succeeds.
    for (std::size_t start = 0; start < rows.size(); start += kSyncBatchSize) {
      const std::size_t end = std::min(rows.size(), start + kSyncBatchSize);
      Array batch;
      for (std::size_t i = start; i < end; ++i) {
        if (auto row = build(rows[i])) batch.emplace_back(std::move(*row));
      }
      // When the builder turned down every row of a batch there is nothing to insert, but the
      // progress event below is still sent.
      if (!batch.empty()) {
        if (auto sent = send(statement, {{"rows", std::move(batch)}}); !sent) {
          return std::unexpected("Cloud sync failed: " + sent.error());
        }
      }
      if (!phase.empty()) {
        // `current` counts rows gone through, not rows sent, so it reaches `total` even when some
        // were left out.
        progress({.phase = std::string(phase), .current = end, .total = rows.size()});
      }
    }
    return {};
  }

 private:
  shell::AppHandle& app_;
  surreal::Client& cloud_;
  std::string database_;
};

// The code-graph schema in the project's cloud database. Each group goes out as a request that
// selects the database itself, so a file transfer selecting its own database on the shared
// connection meanwhile cannot send the definitions elsewhere. As on the local store, only a
// failed request of a required group fails.
std::expected<void, std::string> define_cloud_code_graph_schema(surreal::Client& cloud, std::string_view database) {
  for (const db::SchemaGroup& group : db::code_graph_schema_groups()) {
    auto answered = cloud_request(cloud, database, group.statements);
    // A failed optional group is passed over and the next one is tried. When a required group
    // fails, the groups before it stay defined; nothing is rolled back.
    if (!answered && group.required) return std::unexpected(answered.error().message);
  }
  return {};
}

// Copies the local registry to the cloud's "registry" database; every failure is ignored.
void refresh_cloud_registry(surreal::Client& cloud, db::Database& local) {
  (void)cloud_request(cloud, "registry", kRegistrySchema);
  auto projects = db::db_list_projects(local);
  // Leaving here, before any delete, keeps the cloud's project rows when the local list cannot be
  // read.
  if (!projects) return;
  Array rows;
  for (const nlohmann::json& listed : *projects) {
    // Read leniently: a value of the wrong kind travels as empty text.
    const auto project = records::from_row_leniently<db::ProjectRow>(listed);
    rows.emplace_back(db::json_to_surreal_value(records::to_row(project)));
  }
  // An empty local registry is copied too, by clearing the cloud table; there is nothing to insert
  // or stamp with a time.
  if (rows.empty()) {
    (void)cloud_request(cloud, "registry", "DELETE project;");
    return;
  }
  (void)cloud_request(cloud, "registry", kReplaceRegistry, {{"rows", std::move(rows)}});
}

}  // namespace

std::expected<SyncSummary, std::string> cloud_sync_project_run(shell::AppHandle& app, const std::string& project,
                                                               const state::AppState& state,
                                                               db::DatabaseHandle& database, bool include_embeddings) {
  auto local = database.lock();
  // The reads below name no project, so they depend on this selection. The lock taken above stays
  // held until the function returns, which keeps the selection in place between them.
  if (auto used = db::db_use_project_namespace(*local, project); !used) return std::unexpected(used.error());

  return state.cloud_db->read([&](const std::shared_ptr<db::CloudState>& slot) -> std::expected<SyncSummary, std::string> {
    // Either the slot is empty or its state has no client; both mean not connected. The reference
    // taken next is used only inside this callback, while the slot is held.
    if (!slot || !slot->client) return std::unexpected(std::string("Not connected to cloud. Connect first."));
    surreal::Client& cloud = *slot->client;
    // A name that `safe_project_name` leaves as `demo` gives the database `project_demo`. The
    // prefix also keeps a project called "registry" apart from the registry database.
    const std::string cloud_database = "project_" + db::safe_project_name(project);
    if (auto used = cloud.use(std::string(kCloudNamespace), cloud_database, {kCloudRequestTimeout}); !used) {
      return std::unexpected("Cloud namespace switch failed: " + used.error().message);
    }
    // The swap deletes from and inserts into the code tables, so they must be defined before it,
    // notably on a project's first sync.
    if (auto schema = define_cloud_code_graph_schema(cloud, cloud_database); !schema) {
      return std::unexpected("Cloud schema init failed: " + schema.error());
    }
    SyncRun run(app, cloud, cloud_database);

    run.progress({.phase = "exporting", .detail = "Reading local data..."});
    // All four tables are read before staging is touched, so a failing local read ends the run
    // without any row sent.
    auto files = read_rows(*local->registry, "SELECT * FROM code_file;");
    if (!files) return std::unexpected(files.error());
    // Locally each vector has its own row; the cloud copy holds it in the function row.
    static const std::string with_vectors = "SELECT id, name, file, qualified_id, line_start, line_end, code, "
                                            "language, tags, " +
                                            std::string(db::code_graph::kStoredVector) +
                                            " AS embedding FROM code_function;";
    // The text with vectors is a static string, so the view chosen here points at storage that
    // outlives the call.
    auto functions = read_rows(*local->registry,
                               include_embeddings
                                   ? std::string_view(with_vectors)
                                   : "SELECT id, name, file, qualified_id, line_start, line_end, code, language, tags "
                                     "FROM code_function;");
    if (!functions) return std::unexpected(functions.error());
    auto calls = read_rows(*local->registry, "SELECT id, in, out, weight, call_type FROM code_calls;");
    if (!calls) return std::unexpected(calls.error());
    auto contains = read_rows(*local->registry, "SELECT id, in, out FROM code_contains;");
    if (!contains) return std::unexpected(contains.error());

    run.progress({.phase = "clearing", .detail = "Clearing cloud data..."});
    // Despite the phase name, only staging tables are cleared here; the live cloud graph is
    // untouched until the swap.
    if (auto cleared = run.send(kResetStaging); !cleared) return std::unexpected("Cloud clear failed: " + cleared.error());

    // Wrapped in a lambda so that each early return inside it still reaches the drop of the
    // staging tables. A direct return from the outer callback would leave them behind.
    auto staged = [&]() -> std::expected<void, std::string> {
      run.progress({.phase = "syncing_files", .total_files = files->size(), .total_functions = functions->size()});
      if (auto done = run.stage(*files, "sync_stage_code_file", "syncing_files", file_row); !done) return done;
      run.progress({.phase = "syncing_functions", .total = functions->size()});
      // `stage` hands its builder just the row, so the embedding choice is captured here.
      if (auto done = run.stage(*functions, "sync_stage_code_function", "syncing_functions",
                                [&](const Value& row) { return function_row(row, include_embeddings); });
          !done) {
        return done;
      }
      run.progress({.phase = "syncing_relations", .calls = calls->size(), .contains = contains->size()});
      // The empty phase turns off per-batch events: relations are announced once, above, with both
      // totals.
      if (auto done = run.stage(*calls, "sync_stage_code_calls", "", call_row); !done) return done;
      if (auto done = run.stage(*contains, "sync_stage_code_contains", "", relation_row); !done) return done;
      if (auto replaced = run.send(kReplaceFromStaging); !replaced) {
        return std::unexpected("Cloud clear failed: " + replaced.error());
      }
      return {};
    }();
    (void)run.send(kDropStaging);
    // Looked at only after the drop. The drop's own result is ignored, since the next run's reset
    // removes whatever tables were left.
    if (!staged) return std::unexpected(staged.error());

    // The code graph is already replaced at this point, so trouble with the registry does not turn
    // the sync into a failure.
    refresh_cloud_registry(cloud, *local);

    // The totals are those of the rows read locally, matching the numbers in the progress events.
    SyncSummary summary;
    summary.files = files->size();
    summary.functions = functions->size();
    summary.calls = calls->size();
    summary.contains = contains->size();
    summary.embeddings_included = include_embeddings;
    // Counts functions whose vector is a non-empty array: three functions, one with an empty
    // vector, give 2. Without embeddings the field was not even selected and the count stays 0.
    if (include_embeddings) {
      for (const Value& row : *functions) {
        if (non_empty_array(field(row, "embedding"))) ++summary.embeddings_synced;
      }
    }
    // Sent only on success and carrying the same summary that is returned; a failed run ends
    // without a closing event, and its caller learns of it from the returned error.
    run.progress({.phase = "complete", .result = summary});
    log()->info("Cloud sync complete: {} files, {} functions, {} calls, {} contains (embeddings={})", summary.files,
                summary.functions, summary.calls, summary.contains, include_embeddings);
    return summary;
  });
}

}  // namespace kestrune::commands::cloud
