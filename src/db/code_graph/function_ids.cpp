/*
 * Converts between id texts and bound record ids. function_record_id checks the table prefix,
 * strips quoting marks through unwrap and picks an integer or text key. code_graph_merge_rows goes
 * the other way, flattening query rows into id texts with order and duplicates kept.
 */
#include "db/code_graph/function_ids.h"

#include <charconv>

namespace kestrune::db::code_graph {
namespace {

// The strict size tests leave a bare pair of marks as it stands, so a non-empty key never becomes
// empty here.
std::string_view unwrap(std::string_view key) {
  constexpr std::string_view open = "\xE2\x9F\xA8", close = "\xE2\x9F\xA9";  // ⟨ ⟩
  if (key.size() > open.size() + close.size() && key.starts_with(open) && key.ends_with(close)) {
    return key.substr(open.size(), key.size() - open.size() - close.size());
  }
  if (key.size() > 2 && key.front() == '`' && key.back() == '`') return key.substr(1, key.size() - 2);
  return key;
}

void collect(const nlohmann::json& value, std::vector<std::string>& ids) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text.starts_with("code_function:")) ids.push_back(text);
  } else if (value.is_array()) {
    for (const auto& item : value) collect(item, ids);
  } else if (value.is_object()) {
    // Unlike bare texts, an object's id is taken without a prefix check.
    if (auto id = value.find("id"); id != value.end() && id->is_string()) ids.push_back(id->get<std::string>());
  }
}

}  // namespace

std::optional<surreal::RecordId> function_record_id(std::string_view id) {
  const std::string prefix = std::string(kFunctionTable) + ":";
  if (!id.starts_with(prefix)) return std::nullopt;
  std::string_view key = unwrap(id.substr(prefix.size()));
  if (key.empty()) return std::nullopt;
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number);
  // The number must span the whole key: "42" becomes integer 42, while "42a" and digits beyond 64
  // bits stay text.
  if (error == std::errc() && end == key.data() + key.size() && key.front() != '-' && key.front() != '+') {
    return surreal::RecordId{std::string(kFunctionTable), surreal::Value(number)};
  }
  return surreal::RecordId{std::string(kFunctionTable), surreal::Value(std::string(key))};
}

std::string invalid_function_id(std::string_view id) { return "Invalid function id: " + std::string(id); }

std::vector<std::string> code_graph_merge_rows(const std::vector<nlohmann::json>& rows) {
  std::vector<std::string> ids;
  for (const auto& row : rows) collect(row, ids);
  return ids;
}

}  // namespace kestrune::db::code_graph
