#include "commands/media/media_tool_args.h"

#include "base/unicode_case.h"

namespace kestrune::commands::media {
namespace {

std::optional<std::string> string_member(const nlohmann::json& object, std::string_view key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// "n" counts only as a whole number written without sign, fraction or exponent.
std::optional<std::uint8_t> image_count(const nlohmann::json& object) {
  auto found = object.find("n");
  if (found == object.end()) return std::nullopt;
  if (found->is_number_unsigned())
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(found->get<std::uint64_t>(), 4));
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0)
    return static_cast<std::uint8_t>(std::min<std::int64_t>(found->get<std::int64_t>(), 4));
  return std::nullopt;
}

std::vector<BatchRequest> image_requests(std::span<const nlohmann::json> images, const ImageBatchDefaults& defaults,
                                         bool agent_tool) {
  std::vector<BatchRequest> requests;
  for (std::size_t position = 0; position < images.size(); ++position) {
    const auto& element = images[position];
    if (!element.is_object()) continue;
    auto prompt = string_member(element, "prompt");
    if (!prompt) continue;
    BatchRequest request;
    request.prompt = std::move(*prompt);
    std::string default_id = "img-" + std::to_string(position + 1);
    request.custom_id = agent_tool ? string_member(element, "custom_id").value_or(default_id) : default_id;
    auto pick = [&](std::string_view key, const std::optional<std::string>& fallback) {
      auto own = string_member(element, key);
      return own ? own : fallback;
    };
    request.size = pick("size", defaults.size);
    request.quality = pick("quality", defaults.quality);
    request.style = pick("style", agent_tool ? defaults.style : std::nullopt);
    request.background = pick("background", agent_tool ? defaults.background : std::nullopt);
    request.n = image_count(element);
    requests.push_back(std::move(request));
  }
  return requests;
}

}  // namespace

std::vector<BatchRequest> image_requests_from_chat_args(std::span<const nlohmann::json> images,
                                                        const ImageBatchDefaults& defaults) {
  return image_requests(images, defaults, false);
}

std::vector<BatchRequest> image_requests_from_tool_args(std::span<const nlohmann::json> images,
                                                        const ImageBatchDefaults& defaults) {
  return image_requests(images, defaults, true);
}

std::vector<std::size_t> gallery_matching_items(std::span<const GalleryItemView> items,
                                                const std::optional<std::string>& media_type,
                                                const std::optional<std::string>& search, std::size_t limit) {
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < items.size() && chosen.size() < limit; ++i) {
    if (media_type && items[i].media_type != *media_type) continue;
    if (search && base::unicode_lower(items[i].prompt).find(*search) == std::string::npos) continue;
    chosen.push_back(i);
  }
  return chosen;
}

std::vector<std::pair<std::string, std::string>> generated_image_pairs(
    std::span<const trellion::sdk::GeneratedImage> images) {
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(images.size());
  for (const auto& image : images) pairs.emplace_back(image.base64, image.format);
  return pairs;
}

std::optional<std::filesystem::path> guide_doc_path(const std::filesystem::path& base, std::string_view topic) {
  if (topic == "." || topic == ".." || topic.find('/') != std::string_view::npos ||
      topic.find('\\') != std::string_view::npos)
    return std::nullopt;
  return base / ".kestrune" / "guide" / (std::string(topic) + ".json");
}

}  // namespace kestrune::commands::media
