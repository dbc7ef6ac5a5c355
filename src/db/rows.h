#pragma once
// Stored rows of the records layer (records/rows.h) on SurrealDB: a row's values bound as a
// statement's variables, and the assignment list of a statement that writes them.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/surreal/value.h"
#include "records/rows.h"

namespace kestrune::db {

// Every member of `row` bound by its name (value_json.h's conversion), and NONE for each of
// `names` that the row leaves out (an absent optional): the engine refuses NULL for option<>.
surreal::Object row_variables(const nlohmann::json& row, const std::vector<std::string>& names);

// The stored row of a declared record, bound.
template <records::Described T>
surreal::Object row_variables(const T& record) {
  return row_variables(records::to_row(record), records::row_names<T>());
}

// "a = $a, b = $b, ..." for `names`; `expressions` gives a name its own value expression, such
// as a cast: {{"ts", "<datetime> $ts"}}.
std::string assignment_list(const std::vector<std::string>& names,
                            std::initializer_list<std::pair<std::string_view, std::string_view>> expressions = {});

}  // namespace kestrune::db
