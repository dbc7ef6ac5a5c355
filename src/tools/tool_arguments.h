#pragma once
// The getters every tool reads its arguments with. None fails: a missing key, a value of another
// JSON type, or arguments that are not an object all give the caller's default.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::commands::agent::tools::args {

// The value under `key`, or null when absent or when `arguments` is not an object.
const nlohmann::json& value(const nlohmann::json& arguments, std::string_view key);

// A JSON string, taken unchanged.
std::string text(const nlohmann::json& arguments, std::string_view key, std::string_view fallback = {});
std::optional<std::string> optional_text(const nlohmann::json& arguments, std::string_view key);
// The first key's text, else the second key's, else the fallback ("search", then "search_content").
std::string text_or_alias(const nlohmann::json& arguments, std::string_view key, std::string_view alias,
                          std::string_view fallback = {});
// A non-negative JSON integer; 3.0, "3" and -1 give the fallback.
std::uint64_t count(const nlohmann::json& arguments, std::string_view key, std::uint64_t fallback);
std::optional<std::uint64_t> optional_count(const nlohmann::json& arguments, std::string_view key);
// Any JSON number, integers converted.
double number(const nlohmann::json& arguments, std::string_view key, double fallback);
bool flag(const nlohmann::json& arguments, std::string_view key, bool fallback);
// The string items of an array, in order; other items are skipped.
std::vector<std::string> text_list(const nlohmann::json& arguments, std::string_view key);

}  // namespace kestrune::commands::agent::tools::args
