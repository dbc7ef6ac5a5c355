/*
 * Stores facts for the memory tools, links them to sessions, projects and each other, and finds
 * them again. Searching goes from the most exact ranking to the plainest: the hybrid search falls
 * back to memory_search, which itself falls back from full text to substrings. Superseded facts
 * stay stored with active = false, and the searches leave them out. Values from callers are bound
 * as parameters; the text spliced into statements is fixed fragments and numbers.
 */
#include "db/memory.h"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "base/logger.h"
#include "db/query.h"

namespace kestrune::db {
namespace {

constexpr std::string_view kFactTable = "memory_fact:";
constexpr std::string_view kFactColumns = "id, content, category, scope, tags, confidence, created_at";
constexpr std::size_t kRelatedLimit = 20;
constexpr unsigned kMaxDepth = 3;

auto log() { return base::logger_for("kestrune_lib::db::memory"); }

// Requires something after the prefix: "memory_fact:abc" passes, "memory_fact:" alone does not.
bool is_fact_id(std::string_view id) { return id.size() > kFactTable.size() && id.starts_with(kFactTable); }

// The Unicode White_Space property.
bool is_white_space(gunichar c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Splits on Unicode white space, one UTF-8 character at a time. Runs of spaces give no empty
// words, and text of nothing but spaces gives an empty list.
std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte tells the length: 0xC3 begins two bytes, 0xE3 three. The ideographic space E3
    // 80 80 is thus taken whole and recognised as a separator.
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : 4;
    // A character cut off at the end of the text must not be read past it.
    const std::size_t take = std::min(length, text.size() - at);
    const gunichar code = g_utf8_get_char_validated(text.data() + at, static_cast<gssize>(take));
    // For malformed or incomplete bytes GLib returns (gunichar)-1 or -2, both above the Unicode
    // range. The bound sends them to the else branch, where they stay part of the word.
    if (code < 0x110000 && is_white_space(code)) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word.
      word.clear();
    } else {
      word.append(text.substr(at, take));
    }
    at += take;
  }
  // The last word has no space after it to push it.
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// A WHERE fragment with the values for its parameters; the two must travel together, or the
// statement would name parameters that are not bound.
struct Filter {
  std::string text;
  Bindings bindings;
};

// The scope "all" means the same as no scope. Scope "global" with no category gives "active = true
// AND scope = $scope" and one binding.
Filter fact_filter(const std::optional<std::string>& scope, const std::optional<std::string>& category) {
  Filter filter{"active = true", {}};
  if (scope && *scope != "all") {
    filter.text += " AND scope = $scope";
    filter.bindings.emplace_back("scope", *scope);
  }
  if (category) {
    filter.text += " AND category = $category";
    filter.bindings.emplace_back("category", *category);
  }
  return filter;
}

}  // namespace

std::string lowercase_text(std::string_view text) {
  // Pure ASCII needs no Unicode case tables; a single byte of 0x80 or more sends the whole text to
  // GLib.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  // GLib allocates the result, so it must be released with g_free. The length is passed because a
  // string_view need not end in a null byte.
  std::unique_ptr<gchar, decltype(&g_free)> lowered(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())),
                                                    &g_free);
  return lowered ? std::string(lowered.get()) : std::string(text);
}

// Reads "total" from the first row. A failed query, no rows, a missing field or a negative number
// all count as 0, so callers cannot tell an error from an empty table.
std::uint64_t count_of(const std::expected<FactRows, std::string>& rows) {
  if (!rows || rows->empty() || !rows->front().is_object()) return 0;
  auto total = rows->front().find("total");
  if (total == rows->front().end()) return 0;
  if (total->is_number_unsigned()) return total->get<std::uint64_t>();
  if (total->is_number_integer() && total->get<std::int64_t>() >= 0) return total->get<std::uint64_t>();
  return 0;
}

namespace memory {

// Creates the fact first and links it afterwards. Only a failure of the creation is returned as an
// error; the links are best effort, since the fact is already stored by then.
std::expected<std::string, std::string> save_fact(surreal::Client& memory, const std::string& content,
                                                  const std::string& category, const std::string& scope,
                                                  const std::vector<std::string>& tags,
                                                  const std::optional<std::vector<float>>& embedding,
                                                  const std::optional<std::string>& session_id,
                                                  const std::optional<std::string>& project) {
  Bindings bindings{{"content", content}, {"category", category}, {"scope", scope}, {"tags", tags}};
  std::string statement =
      "CREATE memory_fact SET content = $content, category = $category, scope = $scope, tags = $tags, active = true";
  // Without a vector the field is left out of the statement instead of being set to null.
  if (embedding) {
    bindings.emplace_back("embedding", *embedding);
    statement += ", embedding = $embedding";
  }
  statement += ";";
  auto created = db_query_bound(memory, statement, std::move(bindings));
  if (!created) return std::unexpected(created.error());
  std::string fact_id = "memory_fact:unknown";
  if (!created->empty() && created->front().is_object()) {
    auto id = created->front().find("id");
    if (id != created->front().end() && id->is_string()) fact_id = id->get<std::string>();
  }

  // The session's record is created before the edge to it. For a later fact of the same session
  // the creation fails because the record exists; that result is ignored, and started_at keeps its
  // first value.
  if (session_id) {
    // ($session is a name the engine keeps for itself.)
    (void)db_query_bound(memory, "CREATE type::record('memory_session', $session_key) SET started_at = time::now();",
                         {{"session_key", *session_id}});
    (void)db_query_bound(
        memory, "RELATE (type::record($fact))->discovered_in->(type::record('memory_session', $session_key));",
        {{"fact", fact_id}, {"session_key", *session_id}});
  }
  // The edge needs the project's record id, so the statement returns it. If no string id comes
  // back, the fact simply stays without a project.
  if (project) {
    auto upserted = db_query_bound(memory, "UPSERT memory_project SET name = $name RETURN id;", {{"name", *project}});
    if (upserted && !upserted->empty() && upserted->front().is_object()) {
      auto id = upserted->front().find("id");
      if (id != upserted->front().end() && id->is_string()) {
        (void)db_query_bound(memory, "RELATE (type::record($fact))->about->(type::record($project));",
                             {{"fact", fact_id}, {"project", id->get<std::string>()}});
      }
    }
  }
  return fact_id;
}

void supersede_fact(surreal::Client& memory, const std::string& new_id, const std::string& old_id,
                    const std::optional<std::string>& reason) {
  // Deactivating the old fact needs a valid old_id alone, so it is hidden from searches even when
  // new_id is unusable. The edge below needs both ids.
  if (is_fact_id(old_id)) {
    (void)db_query_bound(memory, "UPDATE type::record($old) SET active = false, updated_at = time::now();",
                         {{"old", old_id}});
  }
  if (is_fact_id(old_id) && is_fact_id(new_id)) {
    Bindings bindings{{"new", new_id}, {"old", old_id}};
    std::string statement =
        "RELATE (type::record($new))->supersedes->(type::record($old)) SET superseded_at = time::now()";
    if (reason) {
      statement += ", reason = $reason";
      bindings.emplace_back("reason", *reason);
    }
    (void)db_query_bound(memory, statement + ";", std::move(bindings));
  }
  log()->info("memory: {} supersedes {}", new_id, old_id);
}

// The four queries are independent: one that fails shows as 0, or as an empty array for the
// categories, and the others still count.
nlohmann::json stats(surreal::Client& memory) {
  // GROUP ALL folds the table into one row, the shape count_of reads.
  const auto facts = db_query(memory, "SELECT count() AS total FROM memory_fact WHERE active = true GROUP ALL;");
  auto categories =
      db_query(memory, "SELECT category, count() AS count FROM memory_fact WHERE active = true GROUP BY category;");
  const auto sessions = db_query(memory, "SELECT count() AS total FROM memory_session GROUP ALL;");
  const auto projects = db_query(memory, "SELECT count() AS total FROM memory_project GROUP ALL;");
  return nlohmann::json{{"total_facts", count_of(facts)},
                        {"by_category", categories ? nlohmann::json(std::move(*categories)) : nlohmann::json::array()},
                        {"sessions", count_of(sessions)},
                        {"projects", count_of(projects)}};
}

FactRows related_facts(surreal::Client& memory, const std::string& fact_id, unsigned depth) {
  // Depth 0 becomes 1 and depth 9 becomes 3, which bounds the cost of the traversal.
  depth = std::clamp(depth, 1u, kMaxDepth);
  // Repeats the step once per level. For depth 2 the outbound path is
  // type::record($fact)->relates_to->memory_fact->relates_to->memory_fact.
  auto path = [depth](std::string_view step) {
    std::string text = "type::record($fact)";
    for (unsigned i = 0; i < depth; ++i) text += step;
    return text;
  };
  auto select = [&](std::string_view step) {
    // The two-way step also reaches the start fact, once per edge: it is not its own relative.
    return db_query_bound(memory,
                          "SELECT id, content, category, tags, created_at FROM " + path(step) +
                              " WHERE active = true AND id != type::record($fact) LIMIT " +
                              std::to_string(kRelatedLimit) + ";",
                          {{"fact", fact_id}});
  };
  auto both = select("<->relates_to<->memory_fact");
  // An empty list is a valid answer and is returned too; only an error leads to the outbound
  // query. If that fails as well, the caller gets an empty list.
  if (both) return std::move(*both);
  log()->warn("Bidirectional relates_to traversal failed: {}, trying outbound-only", both.error());
  auto outbound = select("->relates_to->memory_fact");
  return outbound ? std::move(*outbound) : FactRows{};
}

}  // namespace memory

std::expected<FactRows, std::string> memory_search(surreal::Client& memory, std::string_view query,
                                                   const std::optional<std::string>& scope,
                                                   const std::optional<std::string>& category,
                                                   const std::optional<std::string>& project, std::uint64_t limit) {
  // The substring search compares against lowercased content, so the query must be lowercased as
  // well.
  const std::string q = lowercase_text(query);
  const Filter filter = fact_filter(scope, category);
  const std::string limit_text = std::to_string(limit);

  // An empty query has nothing to rank and goes straight to the second statement.
  if (!q.empty()) {
    Bindings bindings = filter.bindings;
    bindings.emplace_back("q", q);
    if (project) bindings.emplace_back("project", *project);
    // The 0 in @0@ ties the match to search::score(0); the two numbers must stay equal. The
    // parentheses keep the tag alternative inside the filter, since AND binds tighter than OR.
    const std::string statement =
        "SELECT " + std::string(kFactColumns) + ", search::score(0) AS relevance FROM memory_fact WHERE " +
        filter.text + " AND (content @0@ $q OR tags CONTAINS $q) " +
        (project ? "AND ->about->memory_project.name CONTAINS $project " : "") +
        "ORDER BY relevance DESC, created_at DESC LIMIT " + limit_text + ";";
    auto found = db_query_bound(memory, statement, std::move(bindings));
    // No rows is not taken as final: full text matches whole indexed terms, while the substring
    // search can still find part of a word.
    if (found && !found->empty()) {
      log()->info("memory_search '{}': {} results (FTS/BM25)", q, found->size());
      return found;
    }
    if (found) {
      log()->info("memory_search '{}': 0 FTS results, trying substring fallback", q);
    } else {
      log()->warn("memory_search '{}': FTS failed ({}), using substring fallback", q, found.error());
    }
  }

  // Starts again from the filter, because the earlier bindings were moved into the first query.
  Bindings bindings = filter.bindings;
  std::string terms;
  const auto words = split_words(q);
  // For "disk full" this makes two conditions joined by AND, with $term0 = "disk" and $term1 =
  // "full". The words may stand anywhere in the content and in any order, while the tag test takes
  // the query as a whole.
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) terms += " AND ";
    terms += "string::contains(string::lowercase(content), $term" + std::to_string(i) + ")";
    bindings.emplace_back("term" + std::to_string(i), words[i]);
  }
  // An empty query would leave empty parentheses. "true" accepts what the filter lets through, so
  // the newest facts are returned.
  if (words.empty()) terms = "true";
  bindings.emplace_back("q", q);
  if (project) bindings.emplace_back("project", *project);
  const std::string statement = "SELECT " + std::string(kFactColumns) + " FROM memory_fact WHERE " + filter.text +
                                " AND (" + terms + " OR tags CONTAINS $q) " +
                                (project ? "AND ->about->memory_project.name CONTAINS $project " : "") +
                                "ORDER BY created_at DESC LIMIT " + limit_text + ";";
  return db_query_bound(memory, statement, std::move(bindings));
}

std::expected<FactRows, std::string> memory_hybrid_search(surreal::Client& memory, std::string_view query,
                                                          const std::vector<float>& embedding, std::uint64_t limit,
                                                          std::uint64_t breadth) {
  const std::string q = lowercase_text(query);
  // Each ranking supplies twice the wanted number, so that fusing has candidates to choose from:
  // limit 5 takes 10 from each and keeps 5.
  const std::string neighbours = std::to_string(limit * 2);
  // The engine refuses a KNN operator inside OR: the vector and text rankings run as two
  // subqueries and search::rrf fuses them (its "rrf_score" is our "score").
  const std::string statement =
      "search::rrf([(SELECT " + std::string(kFactColumns) +
      ", vector::distance::knn() AS distance FROM memory_fact WHERE active = true AND embedding <|" + neighbours +
      "," + std::to_string(breadth) + "|> $vector ORDER BY distance), (SELECT " + std::string(kFactColumns) +
      ", search::score(0) AS text_score FROM memory_fact WHERE active = true AND content @0@ $q ORDER BY text_score "
      "DESC LIMIT " +
      neighbours + ")], " + std::to_string(limit) + ", 60);";
  auto fused = db_query_bound(memory, statement, {{"q", q}, {"vector", embedding}});
  if (fused && !fused->empty()) {
    for (auto& row : *fused) {
      if (!row.is_object()) continue;
      auto score = row.find("rrf_score");
      if (score == row.end()) continue;
      // Copied before the old key is erased. Adding "score" leaves the iterator valid, as the
      // default JSON object is a std::map.
      row["score"] = *score;
      row.erase("rrf_score");
    }
    // Stable, so rows with equal scores keep the engine's order.
    std::stable_sort(fused->begin(), fused->end(), [](const nlohmann::json& a, const nlohmann::json& b) {
      return a.value("score", 0.0) > b.value("score", 0.0);
    });
    log()->info("memory_hybrid_search '{}': {} results (native RRF)", q, fused->size());
    return fused;
  }
  if (fused) {
    log()->info("memory_hybrid_search '{}': 0 native RRF results, trying FTS-only", q);
  } else {
    log()->warn("memory_hybrid_search '{}': native RRF failed ({}), falling back to FTS", q, fused.error());
  }
  // Passes the query as it came, since memory_search lowercases it itself. The rows from here may
  // have "relevance" or no ranking field, not "score".
  return memory_search(memory, query, std::nullopt, std::nullopt, std::nullopt, limit);
}

}  // namespace kestrune::db
