/*
 * Reads tool arguments leniently: the typed getters look their key up through value, test the JSON
 * type and fall back instead of throwing or parsing strings. An absent key, an explicit null and
 * arguments that are not an object all look alike to a caller.
 */
#include "tools/tool_arguments.h"

namespace kestrune::commands::agent::tools::args {
namespace {
// value returns a reference, so the null it gives for a missing key must outlive the call.
const nlohmann::json kNull;
}

// The reference points into arguments or at kNull, so it must not be kept beyond the life of
// arguments.
const nlohmann::json& value(const nlohmann::json& arguments, std::string_view key) {
  if (!arguments.is_object()) return kNull;
  auto found = arguments.find(key);
  return found == arguments.end() ? kNull : *found;
}

std::string text(const nlohmann::json& arguments, std::string_view key, std::string_view fallback) {
  const auto& found = value(arguments, key);
  return found.is_string() ? found.get<std::string>() : std::string(fallback);
}

std::optional<std::string> optional_text(const nlohmann::json& arguments, std::string_view key) {
  const auto& found = value(arguments, key);
  if (!found.is_string()) return std::nullopt;
  return found.get<std::string>();
}

// An empty string under key still counts as present and wins; the alias is read only when key
// holds no string.
std::string text_or_alias(const nlohmann::json& arguments, std::string_view key, std::string_view alias,
                          std::string_view fallback) {
  if (auto first = optional_text(arguments, key)) return *first;
  return text(arguments, alias, fallback);
}

std::optional<std::uint64_t> optional_count(const nlohmann::json& arguments, std::string_view key) {
  const auto& found = value(arguments, key);
  // Only integers written as such count: nlohmann keeps 3.0 as a float and -1 as a signed integer.
  if (found.is_number_unsigned()) return found.get<std::uint64_t>();
  // Reached by non-negative values stored as signed, such as a json built from the int 5. The sign
  // test must come before the cast, which would turn -1 into a huge number.
  if (found.is_number_integer() && found.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(found.get<std::int64_t>());
  return std::nullopt;
}

std::uint64_t count(const nlohmann::json& arguments, std::string_view key, std::uint64_t fallback) {
  return optional_count(arguments, key).value_or(fallback);
}

double number(const nlohmann::json& arguments, std::string_view key, double fallback) {
  const auto& found = value(arguments, key);
  return found.is_number() ? found.get<double>() : fallback;
}

// The number 1 and the string "true" are not booleans and give the fallback.
bool flag(const nlohmann::json& arguments, std::string_view key, bool fallback) {
  const auto& found = value(arguments, key);
  return found.is_boolean() ? found.get<bool>() : fallback;
}

// A lone string gives an empty list, not a list of one.
std::vector<std::string> text_list(const nlohmann::json& arguments, std::string_view key) {
  std::vector<std::string> out;
  const auto& found = value(arguments, key);
  if (!found.is_array()) return out;
  for (const auto& item : found)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

}  // namespace kestrune::commands::agent::tools::args
