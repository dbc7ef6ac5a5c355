// The code graph of one project, in the project's own database.
#include "db/schema.h"

namespace kestrune::db {
namespace {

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

}  // namespace

SchemaResult define_code_graph_schema(surreal::Client& client) { return run_schema_groups(client, kCodeGraph); }

std::span<const SchemaGroup> code_graph_schema_groups() { return kCodeGraph; }

}  // namespace kestrune::db
