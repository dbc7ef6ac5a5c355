#pragma once
// What the console's commands share: selecting a database of namespace kestrune on the
// registry client, and counting a table.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "db/database.h"

namespace kestrune::commands::surreal {

// The client's message on failure; the selection outlives the call.
std::expected<void, std::string> select_database(db::Database& database, const std::string& name);

// "total" of a count over the table named exactly `table` (bound, never spliced); 0 on failure.
std::uint64_t count_table(db::surreal::Client& client, std::string_view table);

// The member as a non-negative integer; 0 when `object` is no object or the member is missing,
// negative, fractional or not a number.
std::uint64_t non_negative_member(const nlohmann::json& object, const char* key);

}  // namespace kestrune::commands::surreal
