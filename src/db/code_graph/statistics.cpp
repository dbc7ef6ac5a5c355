/*
 * Runs counting and ranking statements over the selected project's tables and assembles them into
 * JSON. Count statements name their result c, which count_of reads from the first row. Failures
 * are treated in two ways: get_stats and the ranked lists pass the error on, while the coverage
 * and size counts turn it into 0. dashboard combines both kinds and lets only the basic counts
 * stop it.
 */
#include "db/code_graph/statistics.h"

#include "db/query.h"

namespace kestrune::db::code_graph {
namespace {

using nlohmann::json;

// A 0 from here can mean either an empty result or a failed query; use db_query directly where the
// difference matters.
std::uint64_t count_or_zero(surreal::Client& client, const char* statement) {
  auto rows = db_query(client, statement);
  return rows ? count_of(*rows) : 0;
}

// The number is appended straight to head, which must therefore end in "LIMIT " with its space.
std::expected<std::vector<json>, std::string> ranked(surreal::Client& client, const std::string& head,
                                                     std::uint64_t limit) {
  return db_query(client, head + std::to_string(limit) + ";");
}

}  // namespace

std::uint64_t unsigned_member(const json& object, const char* key) {
  if (!object.is_object()) return 0;
  auto found = object.find(key);
  if (found == object.end()) return 0;
  // A JSON library value may hold the same number as signed or unsigned, so both forms are
  // accepted. A signed 7 gives 7, while -1 and the floating-point 7.0 give 0.
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(found->get<std::int64_t>());
  }
  return 0;
}

// An answer without rows counts as 0, so an empty table needs no special case in the callers.
std::uint64_t count_of(const std::vector<json>& rows) { return rows.empty() ? 0 : unsigned_member(rows[0], "c"); }

std::expected<json, std::string> get_stats(surreal::Client& client) {
  const std::pair<const char*, const char*> counts[] = {
      {"functions", "SELECT count() AS c FROM code_function GROUP ALL;"},
      {"files", "SELECT count() AS c FROM code_file GROUP ALL;"},
      {"call_edges", "SELECT count() AS c FROM code_calls GROUP ALL;"},
      {"containment_edges", "SELECT count() AS c FROM code_contains GROUP ALL;"},
  };
  json stats = json::object();
  for (const auto& [key, statement] : counts) {
    auto rows = db_query(client, statement);
    // Counts gathered so far are dropped, so a returned object always has all its members.
    if (!rows) return std::unexpected(rows.error());
    stats[key] = count_of(*rows);
  }
  return stats;
}

json embedding_coverage(surreal::Client& client) {
  // embedded counts code_embedding rows without joining them to functions; it equals the number of
  // embedded functions because each has one row under its own key.
  return json{{"total", count_or_zero(client, "SELECT count() AS c FROM code_function GROUP ALL;")},
              {"embedded", count_or_zero(client, "SELECT count() AS c FROM code_embedding GROUP ALL;")}};
}

json size_distribution(surreal::Client& client) {
  return json{
      {"small", count_or_zero(client, "SELECT count() AS c FROM code_function WHERE (line_end - line_start) <= 10 "
                                      "GROUP ALL;")},
      {"medium", count_or_zero(client, "SELECT count() AS c FROM code_function WHERE (line_end - line_start) > 10 AND "
                                       "(line_end - line_start) <= 50 GROUP ALL;")},
      {"large", count_or_zero(client, "SELECT count() AS c FROM code_function WHERE (line_end - line_start) > 50 AND "
                                      "(line_end - line_start) <= 200 GROUP ALL;")},
      {"huge", count_or_zero(client, "SELECT count() AS c FROM code_function WHERE (line_end - line_start) > 200 "
                                     "GROUP ALL;")}};
}

std::expected<std::vector<json>, std::string> language_counts(surreal::Client& client) {
  return db_query(client, "SELECT language, count() AS count FROM code_function GROUP BY language ORDER BY count DESC;");
}

std::expected<std::vector<json>, std::string> top_files(surreal::Client& client, std::uint64_t limit) {
  return ranked(client, "SELECT file, count() AS fn_count FROM code_function GROUP BY file ORDER BY fn_count DESC LIMIT ",
                limit);
}

// The left arrow follows edges that end at the function, so this counts edges. Functions nobody
// calls have 0 and can still fill the list.
std::expected<std::vector<json>, std::string> most_called(surreal::Client& client, std::uint64_t limit) {
  // The computed caller_count is NONE on rows an index serves: counted here instead.
  return ranked(client,
                "SELECT name, file, language, count(<-code_calls) AS caller_count FROM code_function ORDER BY "
                "caller_count DESC LIMIT ",
                limit);
}

std::expected<std::vector<json>, std::string> top_fanout(surreal::Client& client, std::uint64_t limit) {
  return ranked(client,
                "SELECT name, file, language, count(->code_calls) AS callee_count FROM code_function ORDER BY "
                "callee_count DESC LIMIT ",
                limit);
}

std::expected<json, std::string> dashboard(surreal::Client& client) {
  // Fetched first, so that a failure returns before the remaining queries are run.
  auto stats = get_stats(client);
  if (!stats) return std::unexpected(stats.error());
  // Turns a failed list into an empty array, which keeps the member present for readers of the
  // dashboard.
  auto list = [](std::expected<std::vector<json>, std::string> rows) { return rows ? json(*rows) : json::array(); };
  json out = json::object();
  out["stats"] = *stats;
  out["languages"] = list(language_counts(client));
  out["top_files"] = list(top_files(client, 15));
  out["size_distribution"] = size_distribution(client);
  out["most_called"] = list(most_called(client, 10));
  out["highest_fanout"] = list(top_fanout(client, 10));
  out["embedding_coverage"] = embedding_coverage(client);
  return out;
}

}  // namespace kestrune::db::code_graph
