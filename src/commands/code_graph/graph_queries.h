/*
 * Declares the argument records of the graph reads and the functions that take them. Each describe
 * overload ties a record's members to the camelCase keys of a request and marks which of them may
 * be missing. A missing limit, depth or mode stays unset in the record; the function that uses it
 * picks the default, so the same member can have different defaults in different commands.
 * Failures come back as a string in place of the rows or the JSON value.
 */
#pragma once
// The code graph's read commands: name and meaning search, callers and callees, file views,
// counts, dashboards and the embedding status. Each takes the shared handle's lock, selects the
// project's database and runs the db::code_graph operation; the all-projects forms take the lock
// per project.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/database.h"
#include "records/declare.h"

namespace kestrune::commands::code_graph {

struct GraphSearchArgs {
  std::string ns;
  std::string query;
  // 20 when unset.
  std::optional<std::uint64_t> limit;
};
// The key is "namespace", a reserved word in C++, so the member is called ns here and in the other
// records.
inline auto describe(records::For<GraphSearchArgs> r) {
  return r.record("GraphSearchArgs", r.required("namespace", &GraphSearchArgs::ns),
                  r.required("query", &GraphSearchArgs::query), r.optional("limit", &GraphSearchArgs::limit));
}

// Carries no namespace, because the search visits the projects one after another.
struct GraphSearchAllArgs {
  std::string query;
  // Caps each project's rows and the merged list alike; 20 when unset.
  std::optional<std::uint64_t> limit;
};
inline auto describe(records::For<GraphSearchAllArgs> r) {
  return r.record("GraphSearchAllArgs", r.required("query", &GraphSearchAllArgs::query),
                  r.optional("limit", &GraphSearchAllArgs::limit));
}

struct GraphSemanticSearchArgs {
  std::string ns;
  std::string query;
  // 10 when unset, half the default of the search by name.
  std::optional<std::uint64_t> limit;
  // "vector" compares embeddings only; unset or any other text also uses the query's words.
  std::optional<std::string> mode;
};
inline auto describe(records::For<GraphSemanticSearchArgs> r) {
  return r.record("GraphSemanticSearchArgs", r.required("namespace", &GraphSemanticSearchArgs::ns),
                  r.required("query", &GraphSemanticSearchArgs::query),
                  r.optional("limit", &GraphSemanticSearchArgs::limit), r.optional("mode", &GraphSemanticSearchArgs::mode));
}

// Shared by the similar-function and the caller lookups, which treat an unset limit differently:
// 10 for the first, 20 for the second.
struct GraphFunctionArgs {
  std::string ns;
  // Must be written the way result rows give their "id", since the similarity search compares the
  // two as strings to leave the function itself out.
  std::string function_id;
  std::optional<std::uint64_t> limit;
};
inline auto describe(records::For<GraphFunctionArgs> r) {
  return r.record("GraphFunctionArgs", r.required("namespace", &GraphFunctionArgs::ns),
                  r.required("functionId", &GraphFunctionArgs::function_id),
                  r.optional("limit", &GraphFunctionArgs::limit));
}

struct GraphExpandArgs {
  std::string ns;
  std::string function_id;
  // 2 when unset.
  std::optional<std::uint64_t> depth;
};
inline auto describe(records::For<GraphExpandArgs> r) {
  return r.record("GraphExpandArgs", r.required("namespace", &GraphExpandArgs::ns),
                  r.required("functionId", &GraphExpandArgs::function_id), r.optional("depth", &GraphExpandArgs::depth));
}

// Depth and caller_limit are independent: an unset depth becomes 2 and an unset caller_limit
// becomes 10, whichever of them the request does give.
struct GraphContextArgs {
  std::string ns;
  std::string function_id;
  std::optional<std::uint64_t> depth;
  std::optional<std::uint64_t> caller_limit;
};
inline auto describe(records::For<GraphContextArgs> r) {
  return r.record("GraphContextArgs", r.required("namespace", &GraphContextArgs::ns),
                  r.required("functionId", &GraphContextArgs::function_id),
                  r.optional("depth", &GraphContextArgs::depth), r.optional("callerLimit", &GraphContextArgs::caller_limit));
}

struct GraphFileArgs {
  std::string ns;
  std::string file_path;
};
inline auto describe(records::For<GraphFileArgs> r) {
  return r.record("GraphFileArgs", r.required("namespace", &GraphFileArgs::ns),
                  r.required("filePath", &GraphFileArgs::file_path));
}

// Serves the reads that need nothing but a project: its counts, its dashboard and its embedding
// status.
struct GraphNamespaceArgs {
  std::string ns;
};
inline auto describe(records::For<GraphNamespaceArgs> r) {
  return r.record("GraphNamespaceArgs", r.required("namespace", &GraphNamespaceArgs::ns));
}

using Rows = std::vector<nlohmann::json>;

std::expected<Rows, std::string> graph_search(const GraphSearchArgs& args, db::DatabaseHandle& database);
// Each object row gains a "_project" member with its project's name. Projects whose search fails
// are left out without an error.
std::expected<Rows, std::string> graph_search_all(const GraphSearchAllArgs& args, db::DatabaseHandle& database);
// Needs a working embedding backend even in hybrid mode; without a vector for the query the call
// fails rather than falling back to a search by name.
std::expected<Rows, std::string> graph_semantic_search(const GraphSemanticSearchArgs& args,
                                                       db::DatabaseHandle& database);
// Fails for a function that has no stored embedding; an empty list means that nothing else was
// found.
std::expected<Rows, std::string> graph_find_similar(const GraphFunctionArgs& args, db::DatabaseHandle& database);
std::expected<Rows, std::string> graph_callers(const GraphFunctionArgs& args, db::DatabaseHandle& database);
std::expected<nlohmann::json, std::string> graph_expand(const GraphExpandArgs& args, db::DatabaseHandle& database);
std::expected<nlohmann::json, std::string> graph_context(const GraphContextArgs& args, db::DatabaseHandle& database);
std::expected<nlohmann::json, std::string> graph_file(const GraphFileArgs& args, db::DatabaseHandle& database);
std::expected<nlohmann::json, std::string> graph_stats(const GraphNamespaceArgs& args, db::DatabaseHandle& database);
// Gives an object with "totals", summed over the projects, and "projects", one entry each with
// name, path and stats. Stats are null where they could not be read.
std::expected<nlohmann::json, std::string> graph_stats_all(db::DatabaseHandle& database);
std::expected<nlohmann::json, std::string> graph_dashboard(const GraphNamespaceArgs& args,
                                                           db::DatabaseHandle& database);
std::expected<nlohmann::json, std::string> graph_dashboard_all(db::DatabaseHandle& database);
// Gives "backend" as "http", "cli" or "unavailable", next to "coverage" from the project's graph.
// An unavailable backend is an answer here, not an error.
std::expected<nlohmann::json, std::string> graph_embedding_status(const GraphNamespaceArgs& args,
                                                                  db::DatabaseHandle& database);

}  // namespace kestrune::commands::code_graph
