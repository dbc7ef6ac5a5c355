#include "commands/media/gallery_agent_tools.h"

#include <algorithm>
#include <optional>
#include <unicode/utf8.h>

#include "base/unicode_case.h"
#include "commands/media/media_tool_args.h"
#include "commands/gallery/gallery_store.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

std::optional<std::string> string_argument(const nlohmann::json& arguments, std::string_view key) {
  if (!arguments.is_object()) return std::nullopt;
  auto found = arguments.find(key);
  if (found == arguments.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::size_t limit_argument(const nlohmann::json& arguments) {
  if (!arguments.is_object()) return 20;
  auto found = arguments.find("limit");
  if (found == arguments.end()) return 20;
  if (found->is_number_unsigned()) return std::min<std::uint64_t>(found->get<std::uint64_t>(), 100);
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0)
    return std::min<std::int64_t>(found->get<std::int64_t>(), 100);
  return 20;
}

// The first `max` characters of `text`.
std::string first_chars(std::string_view text, std::size_t max) {
  std::int32_t offset = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::size_t chars = 0; offset < length && chars < max; ++chars)
    U8_FWD_1(reinterpret_cast<const std::uint8_t*>(text.data()), offset, length);
  return std::string(text.substr(0, static_cast<std::size_t>(offset)));
}

}  // namespace

std::string list_gallery_items(const nlohmann::json& arguments, const shell::AppHandle& app) {
  const auto media_type = string_argument(arguments, "media_type");
  auto search = string_argument(arguments, "search");
  if (search) search = base::unicode_lower(*search);
  const auto limit = limit_argument(arguments);

  const auto items = gallery::list_items(app);
  std::vector<media::GalleryItemView> views;
  views.reserve(items.size());
  for (const auto& item : items) views.push_back({item.media_type, item.prompt});
  const auto chosen = media::gallery_matching_items(views, media_type, search, limit);
  if (chosen.empty()) return media_type ? "No " + *media_type + " items in gallery." : "Gallery is empty.";

  std::string text = std::to_string(chosen.size()) + " item(s):\n";
  for (std::size_t n = 0; n < chosen.size(); ++n) {
    const auto& item = items[chosen[n]];
    if (n > 0) text += '\n';
    text += "gallery_id=" + item.id + " type=" + item.media_type + " format=" + item.format + " prompt=\"" +
            first_chars(item.prompt, 80) + "\" ts=" + item.timestamp;
  }
  return text;
}

std::string list_gallery_items_handler(std::string_view, const nlohmann::json& arguments,
                                       const tools::ToolCallContext& context) {
  // Without an application there is no data folder, so no gallery.
  if (!context.app) return "Gallery is empty.";
  return list_gallery_items(arguments, *context.app);
}

}  // namespace kestrune::commands::agent::executor_tools
