#pragma once
// Long-term memory of the agents: facts in memory_fact (database "memory"), optionally with an
// embedding, related to the projects they are about and the sessions they came from. Every
// operation runs on the memory client while its caller holds the DatabaseHandle's lock; every
// value reaches the engine as a bound variable.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/surreal/client.h"

namespace kestrune::db {

using FactRows = std::vector<nlohmann::json>;

namespace memory {

// The new fact's id ("memory_fact:..."; "memory_fact:unknown" when the engine gives none), or the
// creating statement's failure. The session and project relations are best effort.
std::expected<std::string, std::string> save_fact(surreal::Client& memory, const std::string& content,
                                                  const std::string& category, const std::string& scope,
                                                  const std::vector<std::string>& tags,
                                                  const std::optional<std::vector<float>>& embedding,
                                                  const std::optional<std::string>& session_id,
                                                  const std::optional<std::string>& project);

// Marks `old_id` inactive and relates new -> supersedes -> old. Ids that are not memory_fact
// record ids skip the statements that need them; failures are ignored.
void supersede_fact(surreal::Client& memory, const std::string& new_id, const std::string& old_id,
                    const std::optional<std::string>& reason);

// {"total_facts", "by_category", "sessions", "projects"} over active facts; a failing
// statement counts as no rows.
nlohmann::json stats(surreal::Client& memory);

// Active facts reached from `fact_id` over relates_to, both ways (the start fact itself left
// out), at most 20; outbound only when the two-way walk fails, empty when that fails too.
// `depth` repeats the graph step (1 to 3).
FactRows related_facts(surreal::Client& memory, const std::string& fact_id, unsigned depth);

}  // namespace memory

// Full-text search over active facts (BM25, "relevance"), with a substring search when it finds
// nothing or fails. Scope "all" or absent: every scope. Only the substring step's failure is
// returned.
std::expected<FactRows, std::string> memory_search(surreal::Client& memory, std::string_view query,
                                                   const std::optional<std::string>& scope,
                                                   const std::optional<std::string>& category,
                                                   const std::optional<std::string>& project, std::uint64_t limit);

// Vector and full-text ranks fused by the engine (search::rrf, answered as "score"), with
// "distance" and "text_score" where the row had them; no scope, category or project filter. An
// empty or failed fusion falls back to memory_search(query, limit).
std::expected<FactRows, std::string> memory_hybrid_search(surreal::Client& memory, std::string_view query,
                                                          const std::vector<float>& embedding, std::uint64_t limit,
                                                          std::uint64_t breadth);

// Full Unicode lower-casing, as the searches compare texts.
std::string lowercase_text(std::string_view text);

// A count row's "total" as a non-negative integer; 0 for anything else.
std::uint64_t count_of(const std::expected<FactRows, std::string>& rows);

}  // namespace kestrune::db
