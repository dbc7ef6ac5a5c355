#pragma once
// Lenient readers of JSON arrays that ought to hold texts: items of the wrong shape are skipped,
// so a stray number or null never turns a whole request into an error.

#include <nlohmann/json.hpp>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::base {

// The text of every string item, in order (copies).
std::vector<std::string> json_string_list(std::span<const nlohmann::json> items);

// The same selection as views into `items`; they live no longer than the array.
std::vector<std::string_view> json_str_slices(std::span<const nlohmann::json> items);

// The "id" of every object item whose "id" is a string, in order (copies).
std::vector<std::string> json_object_ids(std::span<const nlohmann::json> items);

}  // namespace kestrune::base
