// The memory console: figures and newest facts, search, and one fact with its neighbourhood.
#include <algorithm>

#include "commands/surreal/console_support.h"
#include "commands/surreal/surreal_console.h"
#include "db/memory.h"
#include "db/query.h"

namespace kestrune::commands::surreal {
namespace {

constexpr std::uint64_t kDefaultSearchLimit = 50;
constexpr std::uint64_t kLargestSearchLimit = 200;

// A failed query becomes an empty list, so one failing part does not cost the caller the rest of
// the answer.
Rows rows_or_none(std::expected<Rows, std::string> rows) { return rows ? std::move(*rows) : Rows{}; }

}  // namespace

MemoryConsoleStats surreal_memory_stats(db::DatabaseHandle& handle) {
  // Held to the end, so all the figures are read under one lock.
  auto guard = handle.lock();
  const nlohmann::json stats = db::memory::stats(*guard->memory);
  MemoryConsoleStats answer;
  answer.relations = db::count_of(db::db_query(*guard->memory, "SELECT count() AS total FROM relates_to GROUP ALL;"));
  answer.recent_facts = rows_or_none(db::db_query(
      *guard->memory,
      "SELECT id, content, category, scope, tags, confidence, created_at FROM memory_fact WHERE active = true ORDER "
      "BY created_at DESC LIMIT 20;"));
  answer.total_facts = non_negative_member(stats, "total_facts");
  answer.sessions = non_negative_member(stats, "sessions");
  answer.projects = non_negative_member(stats, "projects");
  // Both tests are needed: reading a missing key from a const JSON object is undefined, and stats
  // might not be an object. Otherwise by_category keeps its default.
  if (stats.is_object() && stats.contains("by_category")) answer.by_category = stats["by_category"];
  return answer;
}

std::expected<Rows, std::string> surreal_memory_search(db::DatabaseHandle& handle, const std::string& query,
                                                       const std::optional<std::string>& category,
                                                       const std::optional<std::string>& scope,
                                                       std::optional<std::uint64_t> limit) {
  // No limit gives 50, and 500 is cut to 200; 0 is passed on as 0.
  const std::uint64_t capped = std::min(limit.value_or(kDefaultSearchLimit), kLargestSearchLimit);
  auto guard = handle.lock();
  // Scope goes before category here, the reverse of this function's own parameters. Both have the
  // same type, so a swap would compile and quietly filter on the wrong field.
  return db::memory_search(*guard->memory, query, scope, category, std::nullopt, capped);
}

std::expected<FactDetail, std::string> surreal_memory_fact_detail(db::DatabaseHandle& handle,
                                                                  const std::string& fact_id) {
  auto guard = handle.lock();
  // This reference is used only while the guard above is held.
  db::surreal::Client& memory = *guard->memory;
  // The id is one bound value the engine turns into a record id; an id that is no record id
  // fails here and nothing else runs.
  auto fact = db::db_query_bound(memory, "SELECT * FROM type::record($fact);", {{"fact", fact_id}});
  if (!fact) return std::unexpected(fact.error());
  FactDetail detail;
  // A well-formed id that matches no row is not an error: fact becomes JSON null and the lookups
  // below still run.
  detail.fact = fact->empty() ? nlohmann::json() : std::move(fact->front());
  detail.related = db::memory::related_facts(memory, fact_id, 1);
  // From here on a failed query only leaves its list empty; the fact already read is still
  // returned. The id is bound again for each query, never written into the text.
  detail.sessions = rows_or_none(db::db_query_bound(
      memory, "SELECT ->discovered_in->memory_session.* AS sessions FROM type::record($fact);", {{"fact", fact_id}}));
  detail.projects = rows_or_none(db::db_query_bound(
      memory, "SELECT ->about->memory_project.* AS projects FROM type::record($fact);", {{"fact", fact_id}}));
  return detail;
}

}  // namespace kestrune::commands::surreal
