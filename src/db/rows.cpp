/*
 * Turns a stored row into a statement's variables and builds the matching assignment text, in
 * which a plain column `a` reads the variable `$a`.
 */
#include "db/rows.h"

#include "db/value_json.h"

namespace kestrune::db {

surreal::Object row_variables(const nlohmann::json& row, const std::vector<std::string>& names) {
  surreal::Object variables;
  if (row.is_object()) {
    for (const auto& [name, value] : row.items()) variables.insert_or_assign(name, json_to_surreal_value(value));
  }
  // try_emplace leaves values taken from the row alone. A row that is not an object gets NONE for
  // all of `names`.
  for (const auto& name : names) variables.try_emplace(name, surreal::None{});
  return variables;
}

std::string assignment_list(const std::vector<std::string>& names,
                            std::initializer_list<std::pair<std::string_view, std::string_view>> expressions) {
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text += ", ";
    text += name;
    text += " = ";
    std::string_view expression;
    for (const auto& [named, given] : expressions)
      if (named == name) expression = given;
    // An empty expression counts as none given, so `ts` becomes `ts = $ts`.
    if (expression.empty()) text += "$" + name;
    else text += expression;
  }
  return text;
}

}  // namespace kestrune::db
