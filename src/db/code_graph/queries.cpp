/*
 * Builds and runs the statements that read functions, files and call edges, and shapes their rows
 * into JSON. Statements about one function go through about, which binds the parsed id; graph
 * walks first gather id texts and then load full rows with get_function_rows. The searches fall
 * back to another statement when one fails or finds nothing, and log which path answered. All of
 * them depend on the database currently selected on the client.
 */
#include "db/code_graph/queries.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <unordered_map>

#include <glib.h>

#include "base/logger.h"
#include "db/code_graph/function_ids.h"
#include "db/query.h"

namespace kestrune::db::code_graph {
namespace {

using nlohmann::json;

auto logger() { return base::logger_for("kestrune_lib::db::code_graph"); }

// Nothing is put between the pieces, so head and tail must bring their own spaces and commas
// around the field list.
std::string fill_fields(std::string_view head, std::string_view tail) {
  return std::string(head) + std::string(kFunctionFields) + std::string(tail);
}

// A statement about one function, its id bound as $id.
std::expected<Rows, std::string> about(surreal::Client& client, std::string_view id, const std::string& statement) {
  auto record = function_record_id(id);
  // A text that does not parse ends here, before a query is sent.
  if (!record) return std::unexpected(invalid_function_id(id));
  return db_query_variables(client, statement, surreal::Object{{"id", surreal::Value(*record)}});
}

// Rows without a text under the member are skipped, so the result can be shorter than the rows.
std::vector<std::string> texts_of_member(const Rows& rows, const char* member) {
  std::vector<std::string> ids;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    if (auto found = row.find(member); found != row.end() && found->is_string()) ids.push_back(found->get<std::string>());
  }
  return ids;
}

// A traversal from one record answers a single row whose alias holds the reached records, so only
// the first row is read. A missing row or alias gives an empty list, which get_callers and the
// first level of expand take as the signal to try the edge table.
std::vector<std::string> ids_under(const Rows& rows, const char* alias) {
  if (rows.empty() || !rows[0].is_object()) return {};
  auto found = rows[0].find(alias);
  if (found == rows[0].end() || !found->is_array()) return {};
  return code_graph_merge_rows(std::vector<json>(found->begin(), found->end()));
}

// Full Unicode lower-casing, as the names' analyzer folds them.
std::string lower(std::string_view text) {
  // The length is passed because a string_view need not end in a null byte. GLib allocates the
  // result, so it is released with g_free.
  std::unique_ptr<gchar, decltype(&g_free)> lowered(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())),
                                                    &g_free);
  return lowered ? std::string(lowered.get()) : std::string(text);
}

// The 0 in @0@ labels the match and search::score(0) reads the score of that label, so the two
// must change together.
std::expected<Rows, std::string> full_text(surreal::Client& client, const std::string& q, std::uint64_t limit) {
  return db_query_bound(client,
                        fill_fields("SELECT ", ", search::score(0) AS relevance FROM code_function WHERE name @0@ $q "
                                               "ORDER BY relevance DESC LIMIT ") +
                            std::to_string(limit) + ";",
                        {{"q", q}});
}

// Only the stored name is folded in the statement, so q must already be lower-cased or names that
// contain it are missed.
std::expected<Rows, std::string> substring(surreal::Client& client, const std::string& q, std::uint64_t limit) {
  // Ordered outside the filter: with ORDER BY on the indexed name the engine cuts at LIMIT before it filters.
  return db_query_bound(client,
                        fill_fields("SELECT * FROM (SELECT ", " FROM code_function WHERE string::contains("
                                                              "string::lowercase(name), $q)) ORDER BY name ASC LIMIT ") +
                            std::to_string(limit) + ";",
                        {{"q", q}});
}

// The function fields of a code_embedding row, read through its function.
const std::string& vector_row_fields() {
  // Built once, on first use. "id, name" turns into "function_ref AS id, function_ref.name AS
  // name": the aliases give these rows the same members as code_function rows, which manual_merge
  // needs to match both lists by id. Splitting relies on the exact ", " between the names in
  // kFunctionFields.
  static const std::string fields = [] {
    std::string out;
    std::string_view rest = kFunctionFields;
    while (!rest.empty()) {
      const auto comma = rest.find(", ");
      // The last name has no comma after it: substr with npos then takes all that is left, and
      // rest is emptied to end the loop.
      const std::string_view name = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 2);
      if (!out.empty()) out += ", ";
      out += name == "id" ? std::string("function_ref AS id")
                          : "function_ref." + std::string(name) + " AS " + std::string(name);
    }
    return out;
  }();
  return fields;
}

// k is the number of neighbours wanted and ef the breadth of the index search. There is no closing
// semicolon, because semantic_search places this text inside parentheses; query_rows adds its own.
std::string knn_statement(const std::vector<float>& vector, std::uint64_t k, std::uint64_t ef) {
  return "SELECT " + vector_row_fields() +
         ", vector::distance::knn() AS distance FROM code_embedding WHERE embedding <|" + std::to_string(k) + "," +
         std::to_string(ef) + "|> " + vector_literal(vector) + " ORDER BY distance ASC";
}

// Reciprocal rank (constant 0) over the vector list, then the text list; each answered row gets
// its `score`.
Rows manual_merge(const Rows& vector_rows, const Rows& text_rows, std::uint64_t limit) {
  struct Entry {
    double score;
    json row;
    // Position of first sight. It settles equal scores, since the hash table's own iteration order
    // is arbitrary.
    std::size_t order;
  };
  std::unordered_map<std::string, Entry> table;
  std::size_t order = 0;
  for (const Rows* list : {&vector_rows, &text_rows}) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      const json& row = (*list)[i];
      if (!row.is_object() || !row.contains("id")) continue;
      const std::string key = row["id"].is_string() ? row["id"].get<std::string>() : std::string();
      // Ranks count from 1, and a skipped row still uses up its rank. A row first in one list and
      // third in the other scores 1/1 + 1/3, about 1.33, and beats a row that is second in both
      // with 1/2 + 1/2 = 1.
      const double contribution = 1.0 / static_cast<double>(i + 1);
      // try_emplace keeps the row seen first, so a function found by both lists keeps its vector
      // row, including distance. order advances even for a repeat; the gaps do no harm because
      // only the comparison matters.
      auto [slot, fresh] = table.try_emplace(key, Entry{contribution, row, order++});
      if (!fresh) slot->second.score += contribution;
    }
  }
  std::vector<Entry> entries;
  entries.reserve(table.size());
  for (auto& [key, entry] : table) entries.push_back(std::move(entry));
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.score != b.score ? a.score > b.score : a.order < b.order;
  });
  Rows out;
  for (auto& entry : entries) {
    if (out.size() >= limit) break;
    entry.row["score"] = entry.score;
    out.push_back(std::move(entry.row));
  }
  return out;
}

}  // namespace

std::string vector_literal(const std::vector<float>& vector) {
  std::string out = "[";
  char buffer[32];
  for (std::size_t i = 0; i < vector.size(); ++i) {
    if (i > 0) out += ", ";
    // std::to_chars ignores the locale, so a decimal comma can never mix with the separators. The
    // values 0.5, 1 and -2.25 give "[0.5, 1, -2.25]".
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, vector[i]);
    out.append(buffer, error == std::errc() ? end : buffer);
  }
  return out + "]";
}

std::vector<float> parse_embedding(const json& array) {
  std::vector<float> out;
  // Anything but an array gives the same empty result as an array without numbers; find_similar
  // relies on this when it tests for an empty vector.
  if (!array.is_array()) return out;
  out.reserve(array.size());
  for (const auto& number : array) {
    if (number.is_number()) out.push_back(number.get<float>());
  }
  return out;
}

Rows get_function_rows(surreal::Client& client, const std::vector<std::string>& ids) {
  if (ids.empty()) return {};
  surreal::Object variables;
  std::string from;
  for (const auto& id : ids) {
    auto record = function_record_id(id);
    if (!record) continue;
    // Numbered by the variables bound so far, not by position in ids, so a skipped id leaves no
    // gap. If the second of three ids does not parse, the statement reads FROM $i0, $i1.
    const std::string name = "i" + std::to_string(variables.size());
    if (!from.empty()) from += ", ";
    from += "$" + name;
    variables.emplace(name, surreal::Value(std::move(*record)));
  }
  // With no usable id the statement would have nothing after FROM.
  if (from.empty()) return {};
  auto rows = db_query_variables(client, fill_fields("SELECT ", " FROM ") + from + ";", std::move(variables));
  // A failed query looks the same as no matching rows; callers see the difference only by
  // comparing counts, as the log lines of get_callers and expand do.
  return rows ? std::move(*rows) : Rows{};
}

Rows get_callers(surreal::Client& client, std::string_view id, std::uint64_t limit) {
  // An id that is no record id fails both queries like any failed query: no rows.
  auto traversal = about(client, id, "SELECT <-code_calls<-code_function AS callers FROM $id;");
  std::vector<std::string> ids = traversal ? ids_under(*traversal, "callers") : std::vector<std::string>{};
  // The traversal statement carries no LIMIT, so its list is cut here, before full rows are
  // loaded. The edge statement below limits itself.
  if (ids.size() > limit) ids.resize(limit);
  if (ids.empty()) {
    logger()->info("get_callers({}): traversal empty, trying edge table", id);
    // In an edge, in is the caller and out the callee, so callers are found by fixing out. expand
    // fixes in for the opposite direction.
    auto edges = about(client, id, "SELECT in FROM code_calls WHERE out = $id LIMIT " + std::to_string(limit) + ";");
    if (edges) ids = texts_of_member(*edges, "in");
  }
  Rows rows = limit == 0 ? Rows{} : get_function_rows(client, ids);
  logger()->info("get_callers({}): {} IDs discovered \u2192 {} full records", id, ids.size(), rows.size());
  return rows;
}

std::expected<json, std::string> expand(surreal::Client& client, std::string_view id, std::uint64_t hops) {
  // Checked before the loop, because the loop treats a failed query as an empty level.
  if (!function_record_id(id)) return std::unexpected(invalid_function_id(id));
  json levels = json::array();
  const std::uint64_t depth = std::min(hops, kMaxHops);
  for (std::uint64_t d = 1; d <= depth; ++d) {
    std::string path;
    // Each level walks again from the start function, with one more pair of arrows per step: depth
    // 2 follows "->code_calls->code_function" twice. A function reachable by paths of different
    // lengths therefore appears in several levels.
    for (std::uint64_t i = 0; i < d; ++i) path += "->code_calls->code_function";
    auto traversal = about(client, id, "SELECT " + path + " AS targets FROM $id;");
    std::vector<std::string> ids = traversal ? ids_under(*traversal, "targets") : std::vector<std::string>{};
    // The edge table lists direct calls, so it can stand in for depth 1 only. Deeper levels that
    // come back empty stay empty.
    if (d == 1 && ids.empty()) {
      logger()->info("expand({}): traversal empty at depth {}, trying edge table", id, 1);
      auto edges = about(client, id, "SELECT out FROM code_calls WHERE in = $id;");
      if (edges) ids = texts_of_member(*edges, "out");
    }
    Rows rows = get_function_rows(client, ids);
    logger()->info("expand({}): depth {} \u2192 {} IDs discovered \u2192 {} full records fetched", id, d, ids.size(),
                   rows.size());
    // Empty levels are added too, so the entry at index d - 1 is the one for depth d.
    levels.push_back(json{{"depth", d}, {"functions", std::move(rows)}});
  }
  // Past the id check, this is the one query whose failure is returned as an error.
  auto start = about(client, id, fill_fields("SELECT ", " FROM $id;"));
  if (!start) return std::unexpected(start.error());
  // start is null when the function has no row. The outer depth repeats the requested hops, not
  // the capped number: a request for 8 gives five levels and depth 8.
  return json{{"start", start->empty() ? json() : (*start)[0]}, {"hops", std::move(levels)}, {"depth", hops}};
}

std::expected<json, std::string> get_function_context(surreal::Client& client, std::string_view id, std::uint64_t hops,
                                                      std::uint64_t caller_limit) {
  // expand runs first because it reports an invalid id or a failed read of the start row, whereas
  // get_callers would turn either into an empty list.
  auto expansion = expand(client, id, hops);
  if (!expansion) return std::unexpected(expansion.error());
  Rows callers = get_callers(client, id, caller_limit);
  return json{{"function", (*expansion)["start"]},
              {"calls", (*expansion)["hops"]},
              {"callers", std::move(callers)},
              {"depth", hops}};
}

std::expected<std::optional<std::vector<float>>, std::string> find_similar(surreal::Client& client,
                                                                           std::string_view id) {
  // Reads the function's own vector; no neighbour search takes place here. The shared key lets the
  // code_embedding row be addressed directly instead of searched for.
  auto rows = about(client, id, "SELECT embedding FROM type::record('code_embedding', record::id($id));");
  if (!rows) return std::unexpected(rows.error());
  // A missing row, a member that is no array and an array without numbers all end as nullopt, so a
  // returned vector is never empty.
  if (rows->empty() || !(*rows)[0].is_object()) return std::nullopt;
  auto found = (*rows)[0].find("embedding");
  if (found == (*rows)[0].end() || !found->is_array()) return std::nullopt;
  auto vector = parse_embedding(*found);
  if (vector.empty()) return std::nullopt;
  return vector;
}

std::expected<Rows, std::string> query_rows(surreal::Client& client, const std::vector<float>& vector, std::uint64_t k,
                                            std::uint64_t ef) {
  if (k == 0) return Rows{};
  return db_query(client, knn_statement(vector, k, ef) + ";");
}

std::expected<Rows, std::string> semantic_search(surreal::Client& client, std::string_view query,
                                                 const std::vector<float>& vector, std::uint64_t limit,
                                                 std::uint64_t ef) {
  if (limit == 0) return Rows{};
  const std::string q = lower(query);
  // Each list supplies twice the wanted rows, so a function ranked modestly in both can still rise
  // through fusion. A limit of 10 takes up to 20 from each.
  const std::uint64_t k = 2 * limit;
  // KNN cannot stand inside an OR: the two ranked lists are fused by the engine.
  const std::string fused =
      "SELECT *, rrf_score AS score OMIT rrf_score FROM search::rrf([(" + knn_statement(vector, k, ef) + "), (" +
      fill_fields("SELECT ", ", search::score(0) AS text_score FROM code_function WHERE name @0@ $q ORDER BY "
                             "text_score DESC LIMIT ") +
      std::to_string(k) + ")], " + std::to_string(limit) + ", 60) ORDER BY score DESC;";
  // The last argument of search::rrf is its rank constant, 60 here, while manual_merge uses 0.
  // Scores from the two paths are thus on different scales and must not be compared with each
  // other.
  auto native = db_query_bound(client, fused, {{"q", q}});
  // An empty answer falls through as well as a failed one, so the merge below gets a chance to
  // find rows by substring.
  if (native && !native->empty()) {
    logger()->info("hybrid_search '{}': {} results (native RRF, ef={})", q, native->size(), ef);
    return native;
  }
  if (!native) {
    logger()->warn("hybrid_search '{}': native RRF failed ({}), falling back to manual merge", q, native.error());
  } else {
    logger()->info("hybrid_search '{}': 0 native RRF results, trying manual merge", q);
  }
  auto text_rows = full_text(client, q, k);
  if (!text_rows || text_rows->empty()) text_rows = substring(client, q, k);
  // If both text searches fail, the vector rows alone still make an answer. A failing vector
  // query, by contrast, ends the search with its error.
  Rows texts = text_rows ? std::move(*text_rows) : Rows{};
  auto vector_rows = query_rows(client, vector, k, ef);
  if (!vector_rows) return std::unexpected(vector_rows.error());
  return manual_merge(*vector_rows, texts, limit);
}

std::expected<Rows, std::string> search_functions(surreal::Client& client, std::string_view query,
                                                  std::uint64_t limit) {
  const std::string q = lower(query);
  // Every name contains the empty text, so without this check the substring stage would answer
  // with arbitrary names.
  if (q.empty()) return Rows{};
  auto fts = full_text(client, q, limit);
  // Failures of the first two stages are only logged; the caller sees an error only if the last
  // stage fails too.
  if (!fts) {
    logger()->warn("graph_search '{}': FTS failed ({}), trying substring", q, fts.error());
  } else if (!fts->empty()) {
    logger()->info("graph_search '{}': {} results (FTS/BM25)", q, fts->size());
    return fts;
  } else {
    logger()->info("graph_search '{}': 0 FTS results, trying substring", q);
  }
  auto contained = substring(client, q, limit);
  if (!contained) {
    logger()->warn("graph_search '{}': substring failed ({}), filtering in process", q, contained.error());
  } else if (!contained->empty()) {
    logger()->info("graph_search '{}': {} results (substring)", q, contained->size());
    return contained;
  } else {
    logger()->info("graph_search '{}': 0 substring results, filtering in process", q);
  }
  // Reads the whole table, so the field list leaves out code; rows from this stage lack that
  // member, unlike those of the earlier stages.
  auto all = db_query(client,
                      "SELECT id, name, file, qualified_id, line_start, line_end, language, tags FROM code_function "
                      "ORDER BY name ASC;");
  if (!all) return std::unexpected(all.error());
  Rows kept;
  for (auto& row : *all) {
    if (kept.size() >= limit) break;
    if (!row.is_object()) continue;
    auto name = row.find("name");
    if (name == row.end() || !name->is_string()) continue;
    // The name is folded by the same function as q, so both sides agree: "ParseJSON" becomes
    // "parsejson" and matches "json". Kept rows stay in name order.
    if (lower(name->get<std::string>()).find(q) != std::string::npos) kept.push_back(std::move(row));
  }
  logger()->info("graph_search '{}': {} results (in-process filter)", q, kept.size());
  return kept;
}

std::expected<json, std::string> get_file(surreal::Client& client, std::string_view path) {
  auto file = db_query_bound(client, "SELECT * FROM code_file WHERE path = $path;", {{"path", std::string(path)}});
  if (!file) return std::unexpected(file.error());
  // Runs even when no code_file row was found, so functions can be listed beside a null file.
  auto functions = db_query_bound(client,
                                  "SELECT *, " + std::string(kStoredVector) +
                                      " AS embedding FROM code_function WHERE file = $path ORDER BY line_start ASC;",
                                  {{"path", std::string(path)}});
  if (!functions) return std::unexpected(functions.error());
  // A row without a vector has no such member, as when the vector was a field of the row.
  for (auto& row : *functions) {
    if (auto found = row.find("embedding"); row.is_object() && found != row.end() && found->is_null()) row.erase(found);
  }
  return json{{"file", file->empty() ? json() : (*file)[0]}, {"functions", std::move(*functions)}};
}

// Without an order or a cursor, a repeated call may return the same rows until vectors are stored
// for them.
std::expected<Rows, std::string> get_unembedded(surreal::Client& client, std::uint64_t limit) {
  return db_query(client, "SELECT * FROM code_function WHERE " + std::string(kHasNoVector) + " LIMIT " +
                              std::to_string(limit) + ";");
}

std::expected<Rows, std::string> get_unembedded_after(surreal::Client& client, std::uint64_t limit,
                                                      const std::optional<std::string>& after) {
  const std::string head = "SELECT * FROM code_function WHERE " + std::string(kHasNoVector);
  // Ordering by id makes the cursor work: each page holds the lowest ids after the given one, so
  // the id of a page's last row is the next value to pass. The leading space lets this follow
  // either the bare condition or the extra one.
  const std::string tail = " ORDER BY id LIMIT " + std::to_string(limit) + ";";
  if (!after) return db_query(client, head + tail);
  auto record = function_record_id(*after);
  // An unreadable cursor is an error; ignoring it would start the walk again from the first row.
  if (!record) return std::unexpected(invalid_function_id(*after));
  return db_query_variables(client, head + " AND id > $after" + tail,
                            surreal::Object{{"after", surreal::Value(*record)}});
}

}  // namespace kestrune::db::code_graph
