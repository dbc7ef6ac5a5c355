/*
 * Filters a span of JSON values in one pass each, checking an item's type before reading it, so an
 * unsuitable item is passed over without an exception.
 */
#include "base/json_lists.h"

namespace kestrune::base {

std::vector<std::string> json_string_list(std::span<const nlohmann::json> items) {
  std::vector<std::string> texts;
  for (const auto& item : items) {
    if (item.is_string()) texts.push_back(item.get_ref<const std::string&>());
  }
  return texts;
}

std::vector<std::string_view> json_str_slices(std::span<const nlohmann::json> items) {
  std::vector<std::string_view> texts;
  for (const auto& item : items) {
    // The view points into the item's own string, so changing that item can invalidate it too.
    if (item.is_string()) texts.emplace_back(item.get_ref<const std::string&>());
  }
  return texts;
}

std::vector<std::string> json_object_ids(std::span<const nlohmann::json> items) {
  std::vector<std::string> ids;
  for (const auto& item : items) {
    if (!item.is_object()) continue;
    const auto id = item.find("id");
    if (id != item.end() && id->is_string()) ids.push_back(id->get_ref<const std::string&>());
  }
  return ids;
}

}  // namespace kestrune::base
