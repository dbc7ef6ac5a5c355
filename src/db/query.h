#pragma once
// Run a SurrealQL text and get the rows of its first statement as plain JSON (value_json.h).
// The statement text is fixed by the caller; every value travels as a bound variable.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/surreal/client.h"

namespace kestrune::db {

using Bindings = std::vector<std::pair<std::string, nlohmann::json>>;

// Errors: the client's message when the request fails as a whole, "Take error: " and the
// engine's message when the first statement fails. Later statements are not looked at.
std::expected<std::vector<nlohmann::json>, std::string> db_query(surreal::Client& client, std::string_view statement);
std::expected<std::vector<nlohmann::json>, std::string> db_query_bound(surreal::Client& client,
                                                                       std::string_view statement, Bindings bindings);
// The same with the variables already as the engine's values (NONE included; db/rows.h).
std::expected<std::vector<nlohmann::json>, std::string> db_query_variables(surreal::Client& client,
                                                                           std::string_view statement,
                                                                           surreal::Object variables);

}  // namespace kestrune::db
