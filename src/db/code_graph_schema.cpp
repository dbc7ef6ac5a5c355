// The code graph of one project, in the project's own database.
#include "db/schema.h"

#include <algorithm>

#include "base/logger.h"

namespace kestrune::db {
namespace {

// The layout a cloud copy of the graph keeps: each vector inside its function row, as every
// reader of the cloud expects.
constexpr SchemaGroup kPeerCodeGraph[] = {
    {R"sql(
DEFINE TABLE IF NOT EXISTS code_function SCHEMAFULL;
DEFINE FIELD IF NOT EXISTS name ON code_function TYPE string;
DEFINE FIELD IF NOT EXISTS file ON code_function TYPE string;
DEFINE FIELD IF NOT EXISTS qualified_id ON code_function TYPE string;
DEFINE FIELD IF NOT EXISTS line_start ON code_function TYPE int;
DEFINE FIELD IF NOT EXISTS line_end ON code_function TYPE int;
DEFINE FIELD IF NOT EXISTS code ON code_function TYPE option<string>;
DEFINE FIELD IF NOT EXISTS language ON code_function TYPE string DEFAULT 'unknown';
DEFINE FIELD IF NOT EXISTS tags ON code_function TYPE option<array<string>>;
DEFINE FIELD IF NOT EXISTS embedding ON code_function TYPE option<array<float>>;
DEFINE FIELD IF NOT EXISTS created_at ON code_function TYPE datetime DEFAULT time::now();
DEFINE INDEX IF NOT EXISTS idx_codefn_name ON code_function FIELDS name;
DEFINE INDEX IF NOT EXISTS idx_codefn_file ON code_function FIELDS file;
DEFINE INDEX IF NOT EXISTS idx_codefn_qualified ON code_function FIELDS qualified_id;
)sql",
     true},
    {R"sql(
DEFINE INDEX IF NOT EXISTS hnsw_code_embedding ON code_function FIELDS embedding HNSW DIMENSION 768 DIST COSINE TYPE F32 EFC 150 M 12;
)sql",
     false},
    {R"sql(
DEFINE ANALYZER IF NOT EXISTS code_analyzer TOKENIZERS camel, class, punct FILTERS lowercase, ascii;
DEFINE INDEX IF NOT EXISTS fts_codefn_name ON code_function FIELDS name FULLTEXT ANALYZER code_analyzer BM25;
)sql",
     false},
    {R"sql(
DEFINE TABLE IF NOT EXISTS code_file SCHEMAFULL;
DEFINE FIELD IF NOT EXISTS path ON code_file TYPE string;
DEFINE FIELD IF NOT EXISTS language ON code_file TYPE string DEFAULT 'unknown';
DEFINE FIELD IF NOT EXISTS line_count ON code_file TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS created_at ON code_file TYPE datetime DEFAULT time::now();
DEFINE INDEX IF NOT EXISTS idx_codefile_path ON code_file FIELDS path;
)sql",
     true},
    {R"sql(
DEFINE TABLE IF NOT EXISTS code_calls TYPE RELATION FROM code_function TO code_function;
DEFINE FIELD IF NOT EXISTS weight ON code_calls TYPE int DEFAULT 1;
DEFINE FIELD IF NOT EXISTS call_type ON code_calls TYPE string DEFAULT 'direct';
DEFINE FIELD IF NOT EXISTS created_at ON code_calls TYPE datetime DEFAULT time::now();
DEFINE INDEX IF NOT EXISTS idx_call_unique ON code_calls FIELDS in, out UNIQUE;
DEFINE TABLE IF NOT EXISTS code_contains TYPE RELATION FROM code_file TO code_function;
DEFINE INDEX IF NOT EXISTS idx_contains_unique ON code_contains FIELDS in, out UNIQUE;
)sql",
     true},
    {R"sql(
DEFINE FIELD IF NOT EXISTS caller_count ON code_function COMPUTED count(<-code_calls);
)sql",
     false},
};


// The local layout: each vector in its own code_embedding row (same key as its function, gone with
// it), so that the scans of the name search never read vectors.
constexpr SchemaGroup kCodeGraph[] = {
    {R"sql(
DEFINE TABLE IF NOT EXISTS code_function SCHEMAFULL;
DEFINE FIELD IF NOT EXISTS name ON code_function TYPE string;
DEFINE FIELD IF NOT EXISTS file ON code_function TYPE string;
DEFINE FIELD IF NOT EXISTS qualified_id ON code_function TYPE string;
DEFINE FIELD IF NOT EXISTS line_start ON code_function TYPE int;
DEFINE FIELD IF NOT EXISTS line_end ON code_function TYPE int;
DEFINE FIELD IF NOT EXISTS code ON code_function TYPE option<string>;
DEFINE FIELD IF NOT EXISTS language ON code_function TYPE string DEFAULT 'unknown';
DEFINE FIELD IF NOT EXISTS tags ON code_function TYPE option<array<string>>;
DEFINE FIELD IF NOT EXISTS created_at ON code_function TYPE datetime DEFAULT time::now();
DEFINE INDEX IF NOT EXISTS idx_codefn_name ON code_function FIELDS name;
DEFINE INDEX IF NOT EXISTS idx_codefn_file ON code_function FIELDS file;
DEFINE INDEX IF NOT EXISTS idx_codefn_qualified ON code_function FIELDS qualified_id;
)sql",
     true},
    {R"sql(
DEFINE TABLE IF NOT EXISTS code_embedding SCHEMAFULL;
DEFINE FIELD IF NOT EXISTS function_ref ON code_embedding TYPE record<code_function> REFERENCE ON DELETE CASCADE;
DEFINE FIELD IF NOT EXISTS embedding ON code_embedding TYPE array<float>;
)sql",
     true},
    {R"sql(
DEFINE INDEX IF NOT EXISTS hnsw_code_embedding ON code_embedding FIELDS embedding HNSW DIMENSION 768 DIST COSINE TYPE F32 EFC 150 M 12;
)sql",
     false},
    {R"sql(
DEFINE ANALYZER IF NOT EXISTS code_analyzer TOKENIZERS camel, class, punct FILTERS lowercase, ascii;
DEFINE INDEX IF NOT EXISTS fts_codefn_name ON code_function FIELDS name FULLTEXT ANALYZER code_analyzer BM25;
)sql",
     false},
    {R"sql(
DEFINE TABLE IF NOT EXISTS code_file SCHEMAFULL;
DEFINE FIELD IF NOT EXISTS path ON code_file TYPE string;
DEFINE FIELD IF NOT EXISTS language ON code_file TYPE string DEFAULT 'unknown';
DEFINE FIELD IF NOT EXISTS line_count ON code_file TYPE int DEFAULT 0;
DEFINE FIELD IF NOT EXISTS created_at ON code_file TYPE datetime DEFAULT time::now();
DEFINE INDEX IF NOT EXISTS idx_codefile_path ON code_file FIELDS path;
)sql",
     true},
    {R"sql(
DEFINE TABLE IF NOT EXISTS code_calls TYPE RELATION FROM code_function TO code_function;
DEFINE FIELD IF NOT EXISTS weight ON code_calls TYPE int DEFAULT 1;
DEFINE FIELD IF NOT EXISTS call_type ON code_calls TYPE string DEFAULT 'direct';
DEFINE FIELD IF NOT EXISTS created_at ON code_calls TYPE datetime DEFAULT time::now();
DEFINE INDEX IF NOT EXISTS idx_call_unique ON code_calls FIELDS in, out UNIQUE;
DEFINE TABLE IF NOT EXISTS code_contains TYPE RELATION FROM code_file TO code_function;
DEFINE INDEX IF NOT EXISTS idx_contains_unique ON code_contains FIELDS in, out UNIQUE;
)sql",
     true},
    {R"sql(
DEFINE FIELD IF NOT EXISTS caller_count ON code_function COMPUTED count(<-code_calls);
)sql",
     false},
};

// The groups before the move of stored vectors (the tables), and after it (the indexes): the
// vector index is then built once over the moved rows.
constexpr std::size_t kGroupsBeforeMove = 2;

constexpr std::size_t kMoveBatch = 100;

// One batch of functions: each vector moves to its own row in the same transaction that takes it
// out of the function row, so a stop leaves every vector in one place or the other. A vector the
// index could never hold (not 768 numbers) is dropped: the function reads as unembedded.
constexpr std::string_view kMoveVectors =
    "BEGIN TRANSACTION;\n"
    "FOR $id IN $ids {\n"
    "  LET $vector = (SELECT VALUE embedding FROM ONLY $id);\n"
    "  IF array::len($vector ?? []) = 768 {\n"
    "    UPSERT type::record('code_embedding', record::id($id)) SET function_ref = $id, embedding = $vector;\n"
    "  };\n"
    "  UPDATE $id SET embedding = NONE;\n"
    "};\n"
    "COMMIT TRANSACTION;";

// The first failure of an answered request.
std::expected<void, std::string> all_ok(const surreal::QueryResponse& results) {
  for (const auto& result : results) {
    if (!result.ok) return std::unexpected(result.error);
  }
  return {};
}

// A graph stored with its vectors inside the function rows (an older layout) gets them moved out,
// in batches; the old field goes last, so an interrupted move carries on at the next open.
SchemaResult move_stored_vectors(surreal::Client& client) {
  auto info = client.query("INFO FOR TABLE code_function;");
  if (!info) return std::unexpected(info.error().message);
  const surreal::Value* fields = info->empty() || !info->front().ok ? nullptr : info->front().result.member("fields");
  if (!fields || !fields->member("embedding")) return {};

  auto old_index = client.query("REMOVE INDEX IF EXISTS hnsw_code_embedding ON code_function;");
  if (!old_index) return std::unexpected(old_index.error().message);
  auto listed = client.query("SELECT VALUE id FROM code_function WHERE embedding != NONE;");
  if (!listed) return std::unexpected(listed.error().message);
  if (auto ok = all_ok(*listed); !ok) return ok;
  surreal::Array ids;
  if (auto* found = listed->empty() ? nullptr : listed->front().result.get_if<surreal::Array>()) ids = std::move(*found);
  for (std::size_t start = 0; start < ids.size(); start += kMoveBatch) {
    const auto end = std::min(ids.size(), start + kMoveBatch);
    surreal::Array batch(std::make_move_iterator(ids.begin() + static_cast<std::ptrdiff_t>(start)),
                         std::make_move_iterator(ids.begin() + static_cast<std::ptrdiff_t>(end)));
    auto moved = client.query(kMoveVectors, surreal::Object{{"ids", surreal::Value(std::move(batch))}});
    if (!moved) return std::unexpected(moved.error().message);
    if (auto ok = all_ok(*moved); !ok) return ok;
  }
  auto removed = client.query("REMOVE FIELD IF EXISTS embedding ON code_function;");
  if (!removed) return std::unexpected(removed.error().message);
  if (auto ok = all_ok(*removed); !ok) return ok;
  base::logger_for("kestrune_lib::db::code_graph")
      ->info("Code graph: {} stored vectors moved to code_embedding", ids.size());
  return {};
}

}  // namespace

SchemaResult define_code_graph_schema(surreal::Client& client) {
  const std::span<const SchemaGroup> groups(kCodeGraph);
  if (auto tables = run_schema_groups(client, groups.first(kGroupsBeforeMove)); !tables) return tables;
  // A move that fails leaves the graph readable (its unmoved vectors unsearched) and is tried
  // again at the next open.
  if (auto moved = move_stored_vectors(client); !moved) {
    base::logger_for("kestrune_lib::db::code_graph")->warn("Code graph: stored vectors not moved: {}", moved.error());
  }
  return run_schema_groups(client, groups.subspan(kGroupsBeforeMove));
}

std::span<const SchemaGroup> code_graph_schema_groups() { return kPeerCodeGraph; }

}  // namespace kestrune::db
