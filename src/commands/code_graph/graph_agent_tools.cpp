#include "commands/code_graph/graph_agent_tools.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "base/fill.h"
#include "base/json_lists.h"
#include "base/logger.h"
#include "tools/agent_conversions.h"
#include "tools/confined_path.h"
#include "tools/tool_arguments.h"
#include "db/code_graph/embedding_writes.h"
#include "db/code_graph/queries.h"
#include "db/code_graph/statistics.h"
#include "db/database.h"
#include "db/embedding_server_config.h"
#include "db/open.h"
#include "db/projects.h"
#include "db/query.h"
#include "ingest/ingest.h"
#include "ingest/progress.h"
#include "ingest/languages/parse_file.h"
#include "ingest/project_graph.h"
#include "ingest/writer.h"
#include "shell/app_handle.h"

namespace kestrune::commands::code_graph {
namespace {

namespace tools = agent::tools;
using agent::executor_tools::confined_path;

using nlohmann::json;
namespace args = tools::args;
namespace graph = db::code_graph;

auto log() { return base::logger_for("kestrune_lib::commands::agent"); }

constexpr std::uint64_t kSearchBreadth = 40;

std::string text_or_mark(const json& row, const char* key) {
  auto found = row.is_object() ? row.find(key) : row.end();
  return row.is_object() && found != row.end() && found->is_string() ? found->get<std::string>() : "?";
}
std::uint64_t line_of(const json& row, const char* key) { return graph::unsigned_member(row, key); }
std::string tag_suffix(const json& row) {
  if (!row.is_object() || !row.contains("tags") || !row["tags"].is_array()) return {};
  std::vector<json> items(row["tags"].begin(), row["tags"].end());
  std::string joined;
  for (const auto& tag : base::json_string_list(items)) joined += (joined.empty() ? "" : ", ") + tag;
  return joined.empty() ? std::string() : " [" + joined + "]";
}
std::string number_3(double value) { return fmt::format("{:.3f}", value); }

// The project's database on the shared handle for one step; the handle goes back to the registry
// database when the step is over, so nobody after it writes into this graph by accident.
class ProjectStep {
 public:
  ProjectStep(db::DatabaseHandle& database, const std::string& ns) : guard_(database.lock()) {
    selected_ = db::db_use_project_namespace(*guard_, ns);
  }
  ~ProjectStep() { (void)guard_->registry->use(db::kDefaultNamespace, "registry"); }
  const std::expected<void, std::string>& selected() const { return selected_; }
  db::surreal::Client& client() { return *guard_->registry; }

 private:
  db::DatabaseHandle::Guard guard_;
  std::expected<void, std::string> selected_;
};

void return_to_registry(db::DatabaseHandle& database) {
  auto guard = database.lock();
  (void)guard->registry->use(db::kDefaultNamespace, "registry");
}

std::string function_lines(const std::vector<json>& rows, bool with_file, bool with_measure, bool score_too) {
  std::string out;
  for (const auto& row : rows) {
    std::string measure;
    if (with_measure) {
      if (row.is_object() && row.contains("distance") && row["distance"].is_number()) {
        measure = " (distance: " + number_3(row["distance"].get<double>()) + ")";
      } else if (score_too && row.is_object() && row.contains("score") && row["score"].is_number()) {
        measure = " (score: " + number_3(row["score"].get<double>()) + ")";
      }
    }
    const std::string where = with_file ? text_or_mark(row, "file") + ":" : "L";
    out += base::fill("- `{}` ({}{}-{}){}\n  id: {}\n", text_or_mark(row, "name"), where, line_of(row, "line_start"),
                      line_of(row, "line_end"), with_measure ? measure : tag_suffix(row), text_or_mark(row, "id"));
  }
  return out;
}

std::string graph_ingest(const json& arguments, const tools::ExecutorContext& context, db::DatabaseHandle& database,
                         const std::string& ns) {
  const std::string directory = args::text(arguments, "directory");
  if (directory.empty()) return "Error: directory is required. Provide the absolute path to the codebase root.";
  auto folder = confined_path(directory, context);
  if (!folder) return "Error: " + folder.error();
  const bool store_code = args::flag(arguments, "store_code", false);
  auto exclusive = ingest::ProjectGraph::exclusive(ns);
  ingest::ProjectGraph target(database, ns);
  auto completed = ingest::ingest_directory(target, folder->string(), store_code, [](const ingest::IngestProgress& event) {
    base::logger_for("kestrune_lib::commands::agent")->info("Ingest: {}", ingest::debug_form(event));
  });
  if (!completed) return "Ingestion error: " + completed.error();
  target.record(folder->string());
  return base::fill("Ingestion complete: {} files, {} functions, {} call edges in {}ms.\nUse graph_embed to generate "
                    "semantic embeddings, or graph_search to query.",
                    completed->files, completed->functions, completed->call_edges, completed->duration_ms);
}

std::string graph_update(const json& arguments, const tools::ExecutorContext& context, db::DatabaseHandle& database,
                         const std::string& ns) {
  const json& files = args::value(arguments, "files");
  std::vector<std::string> paths;
  if (files.is_array()) {
    std::vector<json> items(files.begin(), files.end());
    paths = base::json_string_list(items);
  } else if (files.is_string()) {
    paths = agent::split_comma_list(files.get_ref<const std::string&>());
  } else {
    return "Error: provide 'files' as an array of relative paths or comma-separated string.";
  }
  if (paths.empty()) return "Error: no files specified. Provide relative file paths to re-index.";
  auto exclusive = ingest::ProjectGraph::exclusive(ns);
  std::size_t updated = 0;
  std::vector<std::string> errors;
  for (const auto& path : paths) {
    auto joined = confined_path(path, context);
    if (!joined) {
      errors.push_back(path + ": " + joined.error());
      continue;
    }
    std::error_code missing;
    if (!std::filesystem::exists(*joined, missing) || missing) {
      errors.push_back(path + ": file not found");
      continue;
    }
    const std::string name = joined->filename().string();
    const auto dot = name.rfind('.');
    const auto language =
        ingest::languages::from_extension(dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot + 1));
    if (language == ingest::languages::Language::Unknown) {
      errors.push_back(path + ": unsupported language");
      continue;
    }
    {
      ProjectStep step(database, ns);
      if (step.selected()) {
        (void)db::db_query_bound(step.client(), "DELETE code_function WHERE file = $path;", {{"path", path}});
        (void)db::db_query_bound(step.client(), "DELETE code_file WHERE path = $path;", {{"path", path}});
      }
    }
    auto parsed = ingest::languages::parse_file(joined->string(), path, language, true);
    if (!parsed) {
      errors.push_back(path + ": parse error: " + parsed.error());
      continue;
    }
    const std::size_t function_count = parsed->functions.size(), call_count = parsed->calls.size();
    std::expected<ingest::writer::WriteStats, std::string> written = std::unexpected(std::string());
    {
      ProjectStep step(database, ns);
      if (!step.selected()) {
        written = std::unexpected(step.selected().error());
      } else {
        written = ingest::writer::write_graph(
            step.client(), {ingest::writer::FileRow{parsed->path, parsed->language, parsed->line_count}},
            std::move(parsed->functions), std::move(parsed->calls));
      }
    }
    if (!written) {
      errors.push_back(path + ": write error: " + written.error());
      continue;
    }
    ++updated;
    log()->info("graph_update: {} \u2192 {} functions, {} calls", path, function_count, call_count);
  }
  std::string out = base::fill("Updated {}/{} files in code graph.", updated, paths.size());
  if (!errors.empty()) {
    out += "\nErrors:\n";
    for (std::size_t i = 0; i < errors.size(); ++i) out += (i ? "\n" : "") + errors[i];
  }
  return out + "\nNote: embeddings for updated functions need regeneration \u2014 call graph_embed.";
}

std::string graph_embed(const json& arguments, db::DatabaseHandle& database, const std::string& ns,
                        const db::EmbeddingConfig& config) {
  const std::uint64_t batch_size = args::count(arguments, "batch_size", kGraphEmbedBatch);
  const std::size_t concurrency = graph::kWriteConcurrency;
  const auto access = graph::project_access(database, ns);
  const auto started = std::chrono::steady_clock::now();
  std::uint64_t total = 0, batches = 0;
  std::optional<std::string> after;
  while (true) {
    auto page = graph::embed_unembedded_page(access, config, batch_size, after);
    if (!page && page.error().step == graph::PageFailure::Step::read)
      return "Error getting unembedded functions: " + page.error().message;
    if (!page) return "Embedding generation failed: " + page.error().message;
    if (page->ids.empty()) break;
    after = page->ids.back();
    std::vector<graph::EmbeddingItem> items;
    for (std::size_t i = 0; i < std::min(page->ids.size(), page->vectors.size()); ++i) {
      items.push_back(graph::EmbeddingItem{page->ids[i], std::move(page->vectors[i])});
    }
    auto report = graph::store_embeddings(access, std::move(items), concurrency);
    total += report.written;
    ++batches;
    if (report.failed > 0) log()->warn("Agent graph_embed: {} errors in batch {}", report.failed, batches);
    // A batch that stored nothing would only ask for the same functions again.
    if (report.written == 0 || after->empty()) break;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double rate = static_cast<double>(total) / std::max(seconds, 0.001);
  return fmt::format("Embedding complete: {} functions in {} batches ({:.1f}s, {:.0f} writes/s, concurrency={}).\n"
                    "Semantic search is now available via graph_semantic_search.",
                    total, batches, seconds, rate, concurrency);
}

std::string graph_semantic_search(const json& arguments, db::DatabaseHandle& database, const std::string& ns,
                                  const db::EmbeddingConfig& config) {
  const std::string query = args::text(arguments, "query");
  if (query.empty()) return "Error: query is required. Provide a natural language description.";
  auto vectors = db::embed_texts(config, {query});
  if (!vectors) return "Semantic search requires an embedding backend (CoreML/HTTP/CLI). Error: " + vectors.error();
  if (vectors->empty()) return "Error: embedding service returned empty result.";
  const std::uint64_t limit = args::count(arguments, "limit", 10);
  const bool vector_only = args::text(arguments, "mode", "hybrid") == "vector";
  ProjectStep step(database, ns);
  if (!step.selected()) return "Error switching namespace: " + step.selected().error();
  auto rows = vector_only ? graph::query_rows(step.client(), vectors->front(), limit, kSearchBreadth)
                          : graph::semantic_search(step.client(), query, vectors->front(), limit, kSearchBreadth);
  if (!rows) return "Error in semantic search: " + rows.error();
  if (rows->empty()) return "No semantic matches found. Ensure embeddings are generated (graph_embed).";
  return base::fill("Found {} semantic matches for '{}':\n\n", rows->size(), query) +
         function_lines(*rows, true, true, true);
}

// The tools that only read, under one step.
std::string read_tool(std::string_view name, const json& arguments, db::surreal::Client& client,
                      const std::string& ns) {
  if (name == "graph_stats") {
    auto stats = graph::get_stats(client);
    if (!stats) return "Error getting stats: " + stats.error();
    return base::fill("Code graph stats (namespace: {}):\n- Functions: {}\n- Files: {}\n- Call edges: {}\n- "
                      "Containment edges: {}",
                      ns, graph::unsigned_member(*stats, "functions"), graph::unsigned_member(*stats, "files"),
                      graph::unsigned_member(*stats, "call_edges"), graph::unsigned_member(*stats, "containment_edges"));
  }
  if (name == "graph_search") {
    const std::string query = args::text(arguments, "query");
    auto rows = graph::search_functions(client, query, args::count(arguments, "limit", 20));
    if (!rows) return "Error searching graph: " + rows.error();
    if (rows->empty()) {
      return "No functions matching '" + query + "'. Has the codebase been ingested? Use graph_stats to check.";
    }
    return base::fill("Found {} functions matching '{}':\n\n", rows->size(), query) +
           function_lines(*rows, true, false, false);
  }
  if (name == "graph_file") {
    const std::string path = args::text(arguments, "file_path");
    if (path.empty()) return "Error: file_path is required";
    auto view = graph::get_file(client, path);
    if (!view) return "Error querying file: " + view.error();
    const json& functions = (*view)["functions"];
    if (!functions.is_array()) return "No function data returned for '" + path + "'.";
    if (functions.empty()) return "No functions found in '" + path + "'. Check if the file was ingested.";
    return base::fill("File: {} \u2014 {} functions:\n\n", path, functions.size()) +
           function_lines(std::vector<json>(functions.begin(), functions.end()), false, false, false);
  }
  if (name == "graph_context") {
    const std::string id = args::text(arguments, "function_id");
    if (id.empty()) return "Error: function_id is required";
    auto context = graph::get_function_context(client, id, args::count(arguments, "depth", 2),
                                               args::count(arguments, "caller_limit", 10));
    if (!context) return "Error getting context: " + context.error();
    return context->dump(2, ' ', false, json::error_handler_t::replace);
  }
  // graph_find_similar
  const std::string id = args::text(arguments, "function_id");
  if (id.empty()) return "Error: function_id is required.";
  const std::uint64_t limit = args::count(arguments, "limit", 10);
  auto embedding = graph::find_similar(client, id);
  if (!embedding) return "Error fetching embedding: " + embedding.error();
  if (!*embedding) return "Function " + id + " has no embedding. Run graph_embed first.";
  auto rows = graph::query_rows(client, **embedding, limit + 1, kSearchBreadth);
  if (!rows) return "Error finding similar: " + rows.error();
  std::vector<json> kept;
  for (auto& row : *rows) {
    const bool self = row.is_object() && row.contains("id") && row["id"].is_string() && row["id"] == id;
    if (!self && kept.size() < limit) kept.push_back(std::move(row));
  }
  if (kept.empty()) return "No similar functions found.";
  return base::fill("Found {} functions similar to '{}':\n\n", kept.size(), id) + function_lines(kept, true, true, false);
}

constexpr std::string_view kGraphTools[] = {"graph_ingest", "graph_update",          "graph_embed",
                                            "graph_stats",  "graph_search",          "graph_file",
                                            "graph_context", "graph_semantic_search", "graph_find_similar"};

}  // namespace

GraphToolStores graph_tool_stores(const tools::ExecutorContext& context) {
  GraphToolStores stores;
  if (context.app) stores.database = context.app->state<db::DatabaseHandle>().get();
  stores.embeddings = db::embedding_server_config();
  return stores;
}

std::string run_graph_tool(std::string_view name, const json& arguments, const tools::ExecutorContext& context,
                           const GraphToolStores& stores) {
  if (std::find(std::begin(kGraphTools), std::end(kGraphTools), name) == std::end(kGraphTools)) {
    return "Unknown tool: " + std::string(name);
  }
  if (!stores.database) return "Error switching namespace: no database";
  db::DatabaseHandle& database = *stores.database;
  const std::string ns = args::text(arguments, "namespace", "default");
  // A name the project-name rule would change names another project's graph ("a.b" is "a_b"):
  // it is refused rather than answered with that project's data.
  if (db::safe_project_name(ns) != ns) return "Error switching namespace: invalid namespace";
  {
    // The namespace switch comes first, as for every graph tool.
    ProjectStep step(database, ns);
    if (!step.selected()) return "Error switching namespace: " + step.selected().error();
    if (name != "graph_ingest" && name != "graph_update" && name != "graph_embed" && name != "graph_semantic_search") {
      return read_tool(name, arguments, step.client(), ns);
    }
  }
  std::string out;
  if (name == "graph_ingest") out = graph_ingest(arguments, context, database, ns);
  else if (name == "graph_update") out = graph_update(arguments, context, database, ns);
  else if (name == "graph_embed") out = graph_embed(arguments, database, ns, stores.embeddings);
  else out = graph_semantic_search(arguments, database, ns, stores.embeddings);
  return_to_registry(database);
  return out;
}

std::string graph_tool_call(std::string_view name, const json& arguments, const tools::ExecutorContext& context) {
  return run_graph_tool(name, arguments, context, graph_tool_stores(context));
}

}  // namespace kestrune::commands::code_graph
