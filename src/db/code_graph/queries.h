#pragma once
// Reads of one project's code graph on a client whose project database the caller selected (and
// keeps selected, holding the DatabaseHandle's lock). Rows come back as plain JSON; record ids as
// "table:key" texts. Caller texts and function ids are bound; only numbers and vectors computed
// here are written into statement text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/surreal/client.h"

namespace kestrune::db::code_graph {

inline constexpr std::string_view kFunctionFields = "id, name, file, qualified_id, line_start, line_end, language, tags, code";
// Each function's vector is a code_embedding row with the function's key (and gone with it), so
// that scans of the function rows never read vectors. In a statement over code_function rows:
// the row's vector (NONE, and so left out, when it has none), and whether it has none.
inline constexpr std::string_view kStoredVector = "type::record('code_embedding', record::id(id)).embedding";
inline constexpr std::string_view kHasNoVector = "array::len(<~code_embedding) = 0";
// Expansion walks at most this many call levels.
inline constexpr std::uint64_t kMaxHops = 5;

using Rows = std::vector<nlohmann::json>;

// "[a, b, ...]", each number the shortest text that reads back as the same float.
std::string vector_literal(const std::vector<float>& vector);
// The numbers of a JSON array as floats; other elements are left out.
std::vector<float> parse_embedding(const nlohmann::json& array);

// Rows of the given ids (any order the store picks); never an error.
Rows get_function_rows(surreal::Client& client, const std::vector<std::string>& ids);

// Functions calling `id`, at most `limit`; never an error (an invalid id answers none).
Rows get_callers(surreal::Client& client, std::string_view id, std::uint64_t limit);

// {depth, hops: [{depth, functions}], start}: levels 1..min(hops, 5), each computed from `id`.
std::expected<nlohmann::json, std::string> expand(surreal::Client& client, std::string_view id, std::uint64_t hops);

// {callers, calls, depth, function}.
std::expected<nlohmann::json, std::string> get_function_context(surreal::Client& client, std::string_view id,
                                                                 std::uint64_t hops, std::uint64_t caller_limit);

// The stored vector of `id`; nothing when it has none (or no numbers).
std::expected<std::optional<std::vector<float>>, std::string> find_similar(surreal::Client& client,
                                                                           std::string_view id);

// Rows with `distance`, nearest first, at most k.
std::expected<Rows, std::string> query_rows(surreal::Client& client, const std::vector<float>& vector, std::uint64_t k,
                                            std::uint64_t ef);

// Full text on the name fused with the vector's neighbours; at most `limit` rows, best first,
// each with `score`.
std::expected<Rows, std::string> semantic_search(surreal::Client& client, std::string_view query,
                                                 const std::vector<float>& vector, std::uint64_t limit,
                                                 std::uint64_t ef);

// Name search: full text, then substring, then a filter over every name.
std::expected<Rows, std::string> search_functions(surreal::Client& client, std::string_view query,
                                                  std::uint64_t limit);

// {file: the code_file row or null, functions: its code_function rows by line_start}.
std::expected<nlohmann::json, std::string> get_file(surreal::Client& client, std::string_view path);

// Up to `limit` whole rows without an embedding.
std::expected<Rows, std::string> get_unembedded(surreal::Client& client, std::uint64_t limit);
// The same in id order, only rows whose id sorts after `after`: a run that pages on walks the
// table once, never fetching again a row it queued or saw fail.
std::expected<Rows, std::string> get_unembedded_after(surreal::Client& client, std::uint64_t limit,
                                                      const std::optional<std::string>& after);

}  // namespace kestrune::db::code_graph
