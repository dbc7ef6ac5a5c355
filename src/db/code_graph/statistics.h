#pragma once
// Counts and ranked lists of the selected project's graph, and the one-project dashboard.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/surreal/client.h"

namespace kestrune::db::code_graph {

// {call_edges, containment_edges, files, functions}; the first failing count is the error.
std::expected<nlohmann::json, std::string> get_stats(surreal::Client& client);
// {embedded, total}; a failing count is 0.
nlohmann::json embedding_coverage(surreal::Client& client);
// {huge, large, medium, small} by line_end - line_start; a failing count is 0.
nlohmann::json size_distribution(surreal::Client& client);

std::expected<std::vector<nlohmann::json>, std::string> language_counts(surreal::Client& client);
std::expected<std::vector<nlohmann::json>, std::string> top_files(surreal::Client& client, std::uint64_t limit);
std::expected<std::vector<nlohmann::json>, std::string> most_called(surreal::Client& client, std::uint64_t limit);
std::expected<std::vector<nlohmann::json>, std::string> top_fanout(surreal::Client& client, std::uint64_t limit);

// The `c` of a count statement's first row when it is a non-negative integer, else 0.
std::uint64_t count_of(const std::vector<nlohmann::json>& rows);
// A member as a non-negative integer, else 0.
std::uint64_t unsigned_member(const nlohmann::json& object, const char* key);

// The dashboard of one project: {embedding_coverage, highest_fanout, languages, most_called,
// size_distribution, stats, top_files}. Only a failing `stats` is an error.
std::expected<nlohmann::json, std::string> dashboard(surreal::Client& client);

}  // namespace kestrune::db::code_graph
