#pragma once
// The one JSON shape in which rows of the store reach their users and the user interface.
//
// A SurrealDB value is first rendered in its tagged form ({"Number": {"Int": 5}}, "None",
// {"RecordId": {"table": ..., "key": ...}}, ...) and then reduced by one rule set: NONE becomes
// null, NULL the text "Null", a record id the text "table:key", a date-time RFC 3339 text,
// numbers plain numbers, and every object comes out with its members ordered by name.

#include <nlohmann/json.hpp>

#include "db/surreal/value.h"

namespace kestrune::db {

// The tagged form of `value`; null for a kind that has no rendering.
nlohmann::json tagged_form(const surreal::Value& value);

// Reduces one JSON value in tagged form to plain JSON. Never fails.
nlohmann::json sql_value_to_json(const nlohmann::json& value);

// tagged_form, then sql_value_to_json.
nlohmann::json surreal_value_to_json(const surreal::Value& value);

// A plain JSON value as the SurrealDB value of the same shape (a text stays a text; JSON null
// is NULL). Integers beyond the signed 64-bit range become decimals.
surreal::Value json_to_surreal_value(const nlohmann::json& value);

}  // namespace kestrune::db
