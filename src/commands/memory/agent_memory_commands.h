#pragma once
// The agents' long-term memory as the page reaches it: companion facts, search and statistics.
// Each body holds the database lock for its store call and works on the memory client.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/memory/companion_memory_entry.h"
#include "db/database.h"

namespace kestrune::commands::memory {

// "Saved memory fact {id} ({scope} scope, {n} tags)"; no embedding, session or project.
std::expected<std::string, std::string> save_companion_memory(db::DatabaseHandle& database,
                                                              const std::string& companion_id,
                                                              const std::vector<std::string>& tags,
                                                              const std::string& content);

// "Memory stats:\n- Total facts: ..." with a category section when there are categories.
std::string get_memory_stats(db::DatabaseHandle& database);

// Scope "all" (the default) searches every scope; 20 results by default.
std::expected<std::vector<CompanionMemoryEntry>, std::string> search_agent_memories(
    db::DatabaseHandle& database, const std::string& query, const std::optional<std::string>& scope,
    std::optional<std::uint64_t> max_results);

// The companion's active facts, newest first, 50 by default.
std::expected<std::vector<CompanionMemoryEntry>, std::string> load_companion_memories(
    db::DatabaseHandle& database, const std::string& companion_id, std::optional<std::uint64_t> max_facts);

// The text of the statistics object (db::memory::stats).
std::string memory_stats_text(const nlohmann::json& stats);

}  // namespace kestrune::commands::memory
