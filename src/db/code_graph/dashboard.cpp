/*
 * Runs the statistics queries on each project the walk visits and merges the answers into one JSON
 * object. During the walk counts are added up and ranked rows are collected with their project's
 * name; afterwards the merged lists are sorted and cut to length. A failed list or count query
 * only leaves out that project's share, while a failed walk fails the whole call.
 */
#include "db/code_graph/dashboard.h"

#include <algorithm>
#include <map>

#include "db/code_graph/project_walk.h"
#include "db/code_graph/statistics.h"

namespace kestrune::db::code_graph {
namespace {

using nlohmann::json;

// Each key must already hold a number in `sums`, because reading a missing one as an integer would
// throw. The callers' objects start with zeros for this reason. Keys missing from `values` add
// nothing.
void add_members(json& sums, const json& values, std::initializer_list<const char*> keys) {
  if (!values.is_object()) return;
  for (const char* key : keys) {
    if (values.contains(key)) sums[key] = sums[key].get<std::uint64_t>() + unsigned_member(values, key);
  }
}

// A failed query adds no rows. The tag tells apart rows of the same name from different projects;
// a row that is not an object is kept untagged.
void append_tagged(json& merged, std::expected<std::vector<json>, std::string> rows, const std::string& project) {
  if (!rows) return;
  for (auto& row : *rows) {
    if (row.is_object()) row["_project"] = project;
    merged.push_back(std::move(row));
  }
}

// Sorts by `key`, highest first, and keeps at most `keep` rows. Ties stay in the order the
// projects were walked: counts 5, 9, 5 with `keep` 2 give 9 and the first 5.
json top(json rows, const char* key, std::size_t keep) {
  std::vector<json> list(rows.begin(), rows.end());
  std::stable_sort(list.begin(), list.end(),
                   [key](const json& a, const json& b) { return unsigned_member(a, key) > unsigned_member(b, key); });
  if (list.size() > keep) list.resize(keep);
  return json(list);
}

}  // namespace

std::expected<json, std::string> dashboard_all(DatabaseHandle& database) {
  json stats{{"functions", 0}, {"files", 0}, {"call_edges", 0}, {"containment_edges", 0}};
  json sizes{{"small", 0}, {"medium", 0}, {"large", 0}, {"huge", 0}};
  json coverage{{"total", 0}, {"embedded", 0}};
  std::map<std::string, std::uint64_t> languages;
  json files = json::array(), called = json::array(), fanout = json::array(), projects = json::array();
  auto walked = for_each_project(database, [&](const ProjectRef& project, surreal::Client& client) {
    auto project_stats = get_stats(client);
    auto language_rows = language_counts(client);
    auto file_rows = top_files(client, 10);
    auto size_counts = size_distribution(client);
    auto called_rows = most_called(client, 10);
    auto fanout_rows = top_fanout(client, 10);
    auto covered = embedding_coverage(client);
    if (project_stats) add_members(stats, *project_stats, {"functions", "files", "call_edges", "containment_edges"});
    if (language_rows) {
      for (const auto& row : *language_rows) {
        if (!row.is_object() || !row.contains("language") || !row["language"].is_string()) continue;
        // A missing count becomes null and fails the test below. Negative and fractional counts
        // fail it too, so such a row does not even create a zero entry for its language.
        const auto& count = row.value("count", json());
        if (!(count.is_number_unsigned() || (count.is_number_integer() && count.get<std::int64_t>() >= 0))) continue;
        languages[row["language"].get<std::string>()] += unsigned_member(row, "count");
      }
    }
    append_tagged(files, std::move(file_rows), project.name);
    add_members(sizes, size_counts, {"small", "medium", "large", "huge"});
    append_tagged(called, std::move(called_rows), project.name);
    append_tagged(fanout, std::move(fanout_rows), project.name);
    // Plain counts are summed, not ratios: 1 of 10 and 90 of 90 make 91 of 100.
    coverage["total"] = coverage["total"].get<std::uint64_t>() + unsigned_member(covered, "total");
    coverage["embedded"] = coverage["embedded"].get<std::uint64_t>() + unsigned_member(covered, "embedded");
    // A project whose statistics could not be read is still listed, with null as its "stats".
    projects.push_back(
        json{{"name", project.name}, {"path", project.path}, {"stats", project_stats ? *project_stats : json()}});
  });
  if (!walked) return std::unexpected(walked.error());
  // The map yields names in order and the sort is stable, so equal counts stay alphabetical: cpp
  // 4, go 7, c 4 comes out as go, c, cpp.
  std::vector<std::pair<std::string, std::uint64_t>> ordered(languages.begin(), languages.end());
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  json language_list = json::array();
  for (const auto& [name, count] : ordered) language_list.push_back(json{{"language", name}, {"count", count}});
  json out = json::object();
  out["stats"] = stats;
  out["languages"] = language_list;
  out["top_files"] = top(files, "fn_count", 15);
  out["size_distribution"] = sizes;
  out["most_called"] = top(called, "caller_count", 10);
  out["highest_fanout"] = top(fanout, "callee_count", 10);
  out["embedding_coverage"] = coverage;
  out["projects"] = projects;
  return out;
}

}  // namespace kestrune::db::code_graph
