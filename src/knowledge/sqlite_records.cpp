#include "knowledge/sqlite_records.h"

namespace kestrune::knowledge::sqlite {

std::string column_list(const std::vector<std::string>& names, std::string_view prefix) {
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text += ", ";
    text.append(prefix);
    text += name;
  }
  return text;
}

std::string parameter_list(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text += ", ";
    text += ':';
    text += name;
  }
  return text;
}

std::string replace_into(std::string_view table, const std::vector<std::string>& names) {
  return "INSERT OR REPLACE INTO " + std::string(table) + " (" + column_list(names) + ") VALUES (" +
         parameter_list(names) + ")";
}

}  // namespace kestrune::knowledge::sqlite
