#include "commands/memory/agent_memory_commands.h"

#include "db/memory.h"
#include "db/query.h"

namespace kestrune::commands::memory {
namespace {

constexpr std::uint64_t kDefaultSearchResults = 20;
constexpr std::uint64_t kDefaultCompanionFacts = 50;

std::string companion_scope(const std::string& companion_id) { return "companion:" + companion_id; }

std::uint64_t non_negative(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return 0;
  auto found = object.find(key);
  if (found == object.end()) return 0;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return found->get<std::uint64_t>();
  return 0;
}

}  // namespace

std::optional<CompanionMemoryEntry> companion_entry_of(const nlohmann::json& row) {
  if (!row.is_object()) return std::nullopt;
  auto content = row.find("content");
  if (content == row.end() || !content->is_string()) return std::nullopt;
  CompanionMemoryEntry entry;
  entry.content = content->get<std::string>();
  auto ts = row.find("created_at");
  if (ts != row.end() && ts->is_string()) entry.ts = ts->get<std::string>();
  auto scope = row.find("scope");
  entry.scope = scope != row.end() && scope->is_string() ? scope->get<std::string>() : "global";
  auto tags = row.find("tags");
  if (tags != row.end() && tags->is_array()) {
    for (const auto& tag : *tags)
      if (tag.is_string()) entry.tags.push_back(tag.get<std::string>());
  }
  return entry;
}

std::vector<CompanionMemoryEntry> companion_entries_of(const std::vector<nlohmann::json>& rows) {
  std::vector<CompanionMemoryEntry> entries;
  for (const auto& row : rows) {
    if (auto entry = companion_entry_of(row)) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::expected<std::string, std::string> save_companion_memory(db::DatabaseHandle& database,
                                                              const std::string& companion_id,
                                                              const std::vector<std::string>& tags,
                                                              const std::string& content) {
  const std::string scope = companion_scope(companion_id);
  auto guard = database.lock();
  auto saved = db::memory::save_fact(*guard->memory, content, "companion", scope, tags, std::nullopt, std::nullopt,
                                     std::nullopt);
  if (!saved) return std::unexpected(saved.error());
  return "Saved memory fact " + *saved + " (" + scope + " scope, " + std::to_string(tags.size()) + " tags)";
}

std::string memory_stats_text(const nlohmann::json& stats) {
  std::string lines;
  if (stats.is_object() && stats.contains("by_category") && stats["by_category"].is_array()) {
    for (const auto& row : stats["by_category"]) {
      if (!row.is_object() || !row.contains("category") || !row["category"].is_string()) continue;
      const auto& count = row.contains("count") ? row["count"] : nlohmann::json();
      const bool counted =
          count.is_number_unsigned() || (count.is_number_integer() && count.get<std::int64_t>() >= 0);
      if (!counted) continue;
      if (!lines.empty()) lines += "\n";
      lines += "  - " + row["category"].get<std::string>() + ": " + std::to_string(count.get<std::uint64_t>());
    }
  }
  std::string text = "Memory stats:\n- Total facts: " + std::to_string(non_negative(stats, "total_facts"));
  if (!lines.empty()) text += "\n- By category:\n" + lines;
  text += "\n- Sessions: " + std::to_string(non_negative(stats, "sessions")) +
          "\n- Projects: " + std::to_string(non_negative(stats, "projects"));
  return text;
}

std::string get_memory_stats(db::DatabaseHandle& database) {
  nlohmann::json stats;
  {
    auto guard = database.lock();
    stats = db::memory::stats(*guard->memory);
  }
  return memory_stats_text(stats);
}

std::expected<std::vector<CompanionMemoryEntry>, std::string> search_agent_memories(
    db::DatabaseHandle& database, const std::string& query, const std::optional<std::string>& scope,
    std::optional<std::uint64_t> max_results) {
  std::optional<std::string> filter = scope.value_or("all");
  if (*filter == "all") filter.reset();
  auto guard = database.lock();
  auto rows = db::memory_search(*guard->memory, query, filter, std::nullopt, std::nullopt,
                                max_results.value_or(kDefaultSearchResults));
  if (!rows) return std::unexpected(rows.error());
  return companion_entries_of(*rows);
}

std::expected<std::vector<CompanionMemoryEntry>, std::string> load_companion_memories(
    db::DatabaseHandle& database, const std::string& companion_id, std::optional<std::uint64_t> max_facts) {
  // The scope travels as a bound value, so a quote or backslash in the id needs no escaping.
  auto guard = database.lock();
  auto rows = db::db_query_bound(*guard->memory,
                                 "SELECT content, scope, tags, created_at FROM memory_fact WHERE active = true AND "
                                 "scope = $scope ORDER BY created_at DESC LIMIT " +
                                     std::to_string(max_facts.value_or(kDefaultCompanionFacts)) + ";",
                                 {{"scope", companion_scope(companion_id)}});
  if (!rows) return std::unexpected(rows.error());
  return companion_entries_of(*rows);
}

}  // namespace kestrune::commands::memory
