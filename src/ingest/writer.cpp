/*
 * Stores parsed files, functions and calls as records and edges, and empties those tables again.
 * write_graph inserts files and functions first, because the edges need the record ids the store
 * hands back. Edges are then resolved in memory from path, qualified id and simple name, and sent
 * in batches. A failed file or function batch ends the write with an error, and nothing here
 * undoes the batches sent before it; a failed edge batch is logged and left out of the counts.
 */
#include "ingest/writer.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "base/logger.h"
#include "db/surreal/client.h"

namespace kestrune::ingest::writer {

namespace surreal = db::surreal;

namespace {

auto logger() { return base::logger_for("kestrune_lib::ingest"); }

// A record id as a map key: the table and the key's rendering.
std::string id_key(const surreal::RecordId& id) { return id.table + ":" + surreal::debug_text(*id.key); }

// Runs one bound INSERT and returns the rows of its result.
std::expected<surreal::Array, std::string> insert_rows(surreal::Client& client, std::string_view statement,
                                                       surreal::Array rows) {
  // The rows travel as the bound parameter $rows, so quotes in paths or source code can't change
  // the statement.
  auto response = client.query(statement, surreal::Object{{"rows", surreal::Value(std::move(rows))}});
  if (!response) return std::unexpected(response.error().message);
  if (response->empty()) return std::unexpected(std::string("Take error: the store answered no result"));
  auto& first = response->front();
  // A request that went through can still carry a failed statement, so the result's own flag is
  // checked as well.
  if (!first.ok) return std::unexpected("Take error: " + first.error);
  if (auto* array = first.result.get_if<surreal::Array>()) return std::move(*array);
  // A result that isn't an array counts as no rows, not as an error.
  return surreal::Array{};
}

// Sends one edge batch; false (and a log line) when the store refuses it.
bool insert_edges(surreal::Client& client, std::string_view statement, surreal::Array rows) {
  // Taken before the rows are moved into the query, since the log line below needs it.
  const std::size_t count = rows.size();
  auto response = client.query(statement, surreal::Object{{"rows", surreal::Value(std::move(rows))}});
  std::string error;
  if (!response) {
    error = response.error().message;
  } else {
    // Looks at each result up to the first failed one, whose text is logged.
    for (const auto& result : *response) {
      if (!result.ok) {
        error = result.error;
        break;
      }
    }
  }
  if (error.empty()) return true;
  logger()->error("Edge batch failed ({} edges): {}", count, error);
  return false;
}

surreal::Value text_array(const std::vector<std::string>& items) {
  surreal::Array array;
  array.reserve(items.size());
  for (const auto& item : items) array.emplace_back(item);
  return array;
}

// Null when the member is missing or isn't a string. The pointer leads into the row, so it is
// valid only as long as the row is.
const std::string* text_member(const surreal::Value& row, std::string_view key) {
  const surreal::Value* v = row.member(key);
  return v ? v->get_if<std::string>() : nullptr;
}
const surreal::RecordId* id_member(const surreal::Value& row) {
  const surreal::Value* v = row.member("id");
  return v ? v->get_if<surreal::RecordId>() : nullptr;
}

// The part of a qualified id after its last "::", by which calls find their targets.
std::string_view simple_name(std::string_view qualified_id) {
  // "src/a.go::run" gives "run". An id without "::" gives an empty name, which keeps the function
  // from becoming a call target.
  const auto at = qualified_id.rfind("::");
  return at == std::string_view::npos ? std::string_view{} : qualified_id.substr(at + 2);
}

}  // namespace

std::expected<void, std::string> clear_graph(surreal::Client& client) {
  // Vectors first: a clear cut short leaves none without its function.
  auto response = client.query(
      "DELETE code_embedding; DELETE code_contains; DELETE code_calls; DELETE code_function; DELETE code_file;");
  if (!response) return std::unexpected(response.error().message);
  return {};
}

// The statements name no project, so the project's database has to be selected on the client
// beforehand. Empty vectors send no queries and leave their counts at 0.
std::expected<WriteStats, std::string> write_graph(surreal::Client& client, std::vector<FileRow> files,
                                                   std::vector<languages::ParsedFunction> functions,
                                                   std::vector<languages::ParsedCall> calls) {
  WriteStats stats;

  // Files: path -> id (a later equal path replaces the earlier entry).
  std::unordered_map<std::string, surreal::RecordId> file_ids;
  // With a batch size of 100, 250 files would start batches at 0, 100 and 200, the last one with
  // 50 rows.
  for (std::size_t start = 0; start < files.size(); start += kBatchSize) {
    surreal::Array rows;
    for (std::size_t i = start; i < std::min(files.size(), start + kBatchSize); ++i) {
      rows.emplace_back(surreal::Object{{"path", files[i].path},
                                        {"language", files[i].language},
                                        {"line_count", static_cast<std::int64_t>(files[i].line_count)}});
    }
    auto inserted = insert_rows(client, "INSERT INTO code_file $rows RETURN id, path;", std::move(rows));
    if (!inserted) return std::unexpected(inserted.error());
    for (const auto& row : *inserted) {
      const auto* id = id_member(row);
      const auto* path = text_member(row, "path");
      // Ids are matched by the path in the returned row, not by position, so the order of the
      // answer doesn't matter. Rows without an id or path are passed over.
      if (id && path) file_ids.insert_or_assign(*path, *id);
    }
  }

  // Functions: qualified id -> (id, file of that row).
  struct FunctionRow {
    surreal::RecordId id;
    // Kept so that a call can prefer a target in the caller's own file.
    std::string file;
  };
  std::unordered_map<std::string, FunctionRow> function_ids;
  for (std::size_t start = 0; start < functions.size(); start += kBatchSize) {
    surreal::Array rows;
    const std::size_t end = std::min(functions.size(), start + kBatchSize);
    for (std::size_t i = start; i < end; ++i) {
      const auto& f = functions[i];
      surreal::Object row{{"name", f.name},
                          {"file", f.file},
                          {"qualified_id", f.qualified_id},
                          {"line_start", static_cast<std::int64_t>(f.line_start)},
                          {"line_end", static_cast<std::int64_t>(f.line_end)},
                          {"language", f.language},
                          {"tags", text_array(f.tags)}};
      // A function without code gets no such field at all, instead of an empty one.
      if (f.code) row.emplace("code", *f.code);
      rows.emplace_back(std::move(row));
    }
    auto inserted =
        insert_rows(client, "INSERT INTO code_function $rows RETURN id, qualified_id, file;", std::move(rows));
    if (!inserted) return std::unexpected(inserted.error());
    for (const auto& row : *inserted) {
      const auto* id = id_member(row);
      const auto* qualified = text_member(row, "qualified_id");
      const auto* file = text_member(row, "file");
      // When a qualified id comes back more than once, the last row wins, and the edges below go
      // to that row.
      if (id && qualified) function_ids.insert_or_assign(*qualified, FunctionRow{*id, file ? *file : std::string()});
    }
  }
  // Both counts are of distinct keys, not of rows sent: two functions with the same qualified id
  // count once.
  stats.files = file_ids.size();
  stats.functions = function_ids.size();

  // Containment: one edge per distinct (file, function) pair.
  std::vector<std::pair<surreal::RecordId, surreal::RecordId>> contains;
  std::unordered_set<std::string> contains_seen;
  for (const auto& f : functions) {
    auto file = file_ids.find(f.file);
    auto function = function_ids.find(f.qualified_id);
    // A function whose file or own row has no known id gets no edge, and the write goes on.
    if (file == file_ids.end() || function == function_ids.end()) continue;
    // Repeated qualified ids resolve to the same record, so the same pair can turn up again;
    // insert reports whether it is new.
    if (contains_seen.insert(id_key(file->second) + "->" + id_key(function->second.id)).second) {
      contains.emplace_back(file->second, function->second.id);
    }
  }
  for (std::size_t start = 0; start < contains.size(); start += kBatchSize) {
    surreal::Array rows;
    const std::size_t end = std::min(contains.size(), start + kBatchSize);
    for (std::size_t i = start; i < end; ++i) {
      rows.emplace_back(surreal::Object{{"in", contains[i].first}, {"out", contains[i].second}});
    }
    if (insert_edges(client, "INSERT RELATION INTO code_contains $rows RETURN NONE;", std::move(rows))) {
      // Counted per accepted batch: when one is refused, all of its edges are missing from the
      // total.
      stats.containment_edges += end - start;
    }
  }

  // Calls: targets by simple name, in qualified-id order; the caller's own file first.
  std::unordered_map<std::string_view, std::vector<std::pair<const std::string*, const FunctionRow*>>> by_name;
  {
    // Hash map order isn't fixed, so the ids are sorted first; without this the fallback target of
    // an ambiguous call could change between runs. The views and pointers built here lead into
    // function_ids, which must not be changed while by_name is in use.
    std::map<std::string_view, const FunctionRow*> ordered;
    for (const auto& [qualified, row] : function_ids) ordered.emplace(qualified, &row);
    for (const auto& [qualified, row] : ordered) {
      const std::string_view name = simple_name(qualified);
      // The temporary string serves the lookup only; the stored pointer is to the key held in
      // function_ids.
      if (!name.empty()) by_name[name].emplace_back(&function_ids.find(std::string(qualified))->first, row);
    }
  }
  struct Edge {
    surreal::RecordId in, out;
    std::int64_t weight = 0;
  };
  std::vector<Edge> edges;
  std::unordered_map<std::string, std::size_t> edge_index;
  for (const auto& call : calls) {
    auto caller = function_ids.find(call.caller_qualified_id);
    if (caller == function_ids.end()) continue;
    auto candidates = by_name.find(call.callee_name);
    // Calls to names that no stored function has, such as library functions, are dropped without a
    // log line.
    if (candidates == by_name.end()) continue;
    // The first candidate is the fallback. With "a.go::run" and "b.go::run" stored, a call to run
    // from b.go goes to its own, and one from c.go goes to "a.go::run".
    const FunctionRow* target = candidates->second.front().second;
    for (const auto& [qualified, row] : candidates->second) {
      if (row->file == caller->second.file) {
        target = row;
        break;
      }
    }
    const std::string key = id_key(caller->second.id) + "->" + id_key(target->id);
    // Maps the pair to its position in edges. emplace leaves an existing entry alone, so the
    // iterator gives the right index for a new pair and a known one.
    auto [it, fresh] = edge_index.emplace(key, edges.size());
    if (fresh) edges.push_back({caller->second.id, target->id, 0});
    // Repeated calls add weight instead of edges: three calls from f to g give one edge of weight
    // 3.
    ++edges[it->second].weight;
  }
  for (std::size_t start = 0; start < edges.size(); start += kBatchSize) {
    surreal::Array rows;
    const std::size_t end = std::min(edges.size(), start + kBatchSize);
    for (std::size_t i = start; i < end; ++i) {
      rows.emplace_back(surreal::Object{{"in", edges[i].in}, {"out", edges[i].out}, {"weight", edges[i].weight}});
    }
    if (insert_edges(client, "INSERT RELATION INTO code_calls $rows RETURN NONE;", std::move(rows))) {
      // Counts distinct caller and target pairs, so it can be lower than the number of calls
      // passed in.
      stats.call_edges += end - start;
    }
  }
  // Also reached when edge batches were refused; the caller can tell from the edge counts, not
  // from an error.
  return stats;
}

}  // namespace kestrune::ingest::writer
