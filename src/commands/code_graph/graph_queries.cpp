/*
 * Answers the read requests on project graphs. Single-project calls go through in_project, which
 * locks the handle, selects the namespace and hands the client to a callback; the all-projects
 * calls leave that walk to db::code_graph. Defaults for absent limits, depths and modes are chosen
 * here, and errors travel back as strings. Work with the embedding backend stays outside the
 * locked callback, so a slow backend does not hold up other users of the handle.
 */
#include "commands/code_graph/graph_queries.h"

#include <filesystem>

#include "db/code_graph/dashboard.h"
#include "db/code_graph/project_walk.h"
#include "db/code_graph/queries.h"
#include "db/code_graph/statistics.h"
#include "db/embedding_server_config.h"
#include "db/embeddings.h"
#include "db/projects.h"

namespace kestrune::commands::code_graph {
namespace {

using nlohmann::json;
namespace graph = db::code_graph;

// Passed beside the row limit to both query_rows and semantic_search; it does not vary with the
// limit.
constexpr std::uint64_t kSearchBreadth = 40;

// Runs `work` on the project's selected database under the handle's lock.
template <class Work>
auto in_project(db::DatabaseHandle& database, const std::string& ns, Work work) -> decltype(work(
    std::declval<db::surreal::Client&>())) {
  // Selecting the project and querying it must happen under one lock. The handle is shared, so
  // releasing it between the two steps would let another call select a different project first.
  // The guard lives until work has returned.
  auto guard = database.lock();
  if (auto selected = db::db_use_project_namespace(*guard, ns); !selected) return std::unexpected(selected.error());
  return work(*guard->registry);
}

// The error_code overload keeps a failed lookup from throwing; such a path counts as absent.
bool path_exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace

std::expected<Rows, std::string> graph_search(const GraphSearchArgs& args, db::DatabaseHandle& database) {
  return in_project(database, args.ns, [&](db::surreal::Client& client) {
    return graph::search_functions(client, args.query, args.limit.value_or(20));
  });
}

std::expected<Rows, std::string> graph_search_all(const GraphSearchAllArgs& args, db::DatabaseHandle& database) {
  // One limit serves twice: it caps the rows asked of each project and then the merged list.
  const std::uint64_t limit = args.limit.value_or(20);
  Rows merged;
  auto walked = graph::for_each_project(database, [&](const graph::ProjectRef& project, db::surreal::Client& client) {
    auto rows = graph::search_functions(client, args.query, limit);
    // A project whose search fails is skipped, so the others still deliver their rows.
    if (!rows) return;
    for (auto& row : *rows) {
      // Tags the row with its project, since rows from different graphs are otherwise mixed in one
      // list. Indexing by key throws on a JSON value that is neither object nor null, hence the
      // check.
      if (row.is_object()) row["_project"] = project.name;
      merged.push_back(std::move(row));
    }
  });
  if (!walked) return std::unexpected(walked.error());
  // Rows stay in walk order and are not ranked across projects. With a limit of 20 and three
  // projects giving 15 rows each, the 45 rows are cut to all 15 of the first and 5 of the second.
  if (merged.size() > limit) merged.resize(limit);
  return merged;
}

std::expected<Rows, std::string> graph_semantic_search(const GraphSemanticSearchArgs& args,
                                                       db::DatabaseHandle& database) {
  // The query is embedded before the store is taken: the backend may take up to two minutes.
  auto vectors = db::embed_texts(db::embedding_server_config(), {args.query});
  if (!vectors) return std::unexpected("Embedding failed: " + vectors.error());
  if (vectors->empty()) return std::unexpected("No embedding generated");
  const auto& vector = vectors->front();
  const std::uint64_t limit = args.limit.value_or(10);
  // Only the exact text "vector" turns the name part off; an absent mode or any other text gives
  // the hybrid search.
  const bool vector_only = args.mode.value_or("hybrid") == "vector";
  return in_project(database, args.ns, [&](db::surreal::Client& client) {
    return vector_only ? graph::query_rows(client, vector, limit, kSearchBreadth)
                       : graph::semantic_search(client, args.query, vector, limit, kSearchBreadth);
  });
}

// Starts from the vector already stored for the function, so no embedding backend is needed, and
// drops the function itself from its own matches.
std::expected<Rows, std::string> graph_find_similar(const GraphFunctionArgs& args, db::DatabaseHandle& database) {
  const std::uint64_t limit = args.limit.value_or(10);
  return in_project(database, args.ns, [&](db::surreal::Client& client) -> std::expected<Rows, std::string> {
    auto embedding = graph::find_similar(client, args.function_id);
    if (!embedding) return std::unexpected(embedding.error());
    // Two levels are checked: the outer value reports a failed query, the inner one a function
    // that was found to have no vector.
    if (!*embedding) return std::unexpected("Function " + args.function_id + " has no embedding");
    // Asks for one row more than wanted, because the function can match its own vector. For a
    // limit of 10, 11 rows are requested and 10 remain once the function itself is removed.
    auto rows = graph::query_rows(client, **embedding, limit + 1, kSearchBreadth);
    if (!rows) return std::unexpected(rows.error());
    Rows kept;
    for (auto& row : *rows) {
      // The type checks come before get, which throws when the id is not a string. Rows without a
      // string id are kept.
      const bool self = row.is_object() && row.contains("id") && row["id"].is_string() &&
                        row["id"].get<std::string>() == args.function_id;
      // The size check drops the extra row when the function itself was not among the results.
      if (!self && kept.size() < limit) kept.push_back(std::move(row));
    }
    return kept;
  });
}

std::expected<Rows, std::string> graph_callers(const GraphFunctionArgs& args, db::DatabaseHandle& database) {
  return in_project(database, args.ns, [&](db::surreal::Client& client) -> std::expected<Rows, std::string> {
    return graph::get_callers(client, args.function_id, args.limit.value_or(20));
  });
}

std::expected<json, std::string> graph_expand(const GraphExpandArgs& args, db::DatabaseHandle& database) {
  return in_project(database, args.ns, [&](db::surreal::Client& client) {
    return graph::expand(client, args.function_id, args.depth.value_or(2));
  });
}

std::expected<json, std::string> graph_context(const GraphContextArgs& args, db::DatabaseHandle& database) {
  return in_project(database, args.ns, [&](db::surreal::Client& client) {
    return graph::get_function_context(client, args.function_id, args.depth.value_or(2),
                                       args.caller_limit.value_or(10));
  });
}

std::expected<json, std::string> graph_file(const GraphFileArgs& args, db::DatabaseHandle& database) {
  return in_project(database, args.ns,
                    [&](db::surreal::Client& client) { return graph::get_file(client, args.file_path); });
}

std::expected<json, std::string> graph_stats(const GraphNamespaceArgs& args, db::DatabaseHandle& database) {
  return in_project(database, args.ns, [&](db::surreal::Client& client) { return graph::get_stats(client); });
}

std::expected<json, std::string> graph_stats_all(db::DatabaseHandle& database) {
  // The keys double as the list of counters to add up: a counter placed here is also read from
  // each project's stats below.
  json totals{{"functions", 0}, {"files", 0}, {"call_edges", 0}, {"containment_edges", 0}};
  json projects = json::array();
  auto walked = graph::for_each_project(database, [&](const graph::ProjectRef& project, db::surreal::Client& client) {
    auto stats = graph::get_stats(client);
    if (stats) {
      // The binding refers into totals, so the sum is stored in place: projects with 120 and 30
      // functions leave 150.
      for (auto& [key, total] : totals.items()) total = total.get<std::uint64_t>() + graph::unsigned_member(*stats, key.c_str());
    }
    // A project whose stats could not be read is still listed, with null stats, and adds nothing
    // to the totals.
    projects.push_back(json{{"name", project.name}, {"path", project.path}, {"stats", stats ? *stats : json()}});
  });
  if (!walked) return std::unexpected(walked.error());
  return json{{"totals", totals}, {"projects", projects}};
}

std::expected<json, std::string> graph_dashboard(const GraphNamespaceArgs& args, db::DatabaseHandle& database) {
  return in_project(database, args.ns, [&](db::surreal::Client& client) { return graph::dashboard(client); });
}

std::expected<json, std::string> graph_dashboard_all(db::DatabaseHandle& database) {
  return graph::dashboard_all(database);
}

std::expected<json, std::string> graph_embedding_status(const GraphNamespaceArgs& args, db::DatabaseHandle& database) {
  auto coverage = in_project(database, args.ns, [&](db::surreal::Client& client) -> std::expected<json, std::string> {
    return graph::embedding_coverage(client);
  });
  // A failed coverage query ends the call before the backend is probed.
  if (!coverage) return std::unexpected(coverage.error());
  // The 2 s probe runs after the store is given back.
  const auto config = db::embedding_server_config();
  std::string backend = "unavailable";
  // A server that answers wins. The command line backend is reported only if both its program and
  // its model exist; having one of them still gives "unavailable".
  if (db::check_embedding_server(config)) {
    backend = "http";
  } else if (path_exists(config.cli_path) && path_exists(config.model)) {
    backend = "cli";
  }
  return json{{"backend", backend}, {"coverage", *coverage}};
}

}  // namespace kestrune::commands::code_graph
