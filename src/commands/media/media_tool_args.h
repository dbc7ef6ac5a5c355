#pragma once
// Pure helpers the media and agent-meta tools share: the requests of an image batch built from a
// batch_images call, the gallery items list_gallery_items reports, the (data, format) pairs of a
// finished image job, and the file of a cached guide document.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/batch/batch_rows.h"
#include "trellion/sdk/image.h"

namespace kestrune::commands::media {

// The batch's request record: prompt, system (empty here), custom id, size, quality, style,
// background, n.
using BatchRequest = batch::BatchPrompt;

// Call-level values an element falls back to, each taken from the call's argument of that name
// when it is a JSON string.
struct ImageBatchDefaults {
  std::optional<std::string> size;
  std::optional<std::string> quality;
  std::optional<std::string> style;       // read by the agent tool only
  std::optional<std::string> background;  // read by the agent tool only
};

// Elements without a string "prompt" give no request but keep their position, so ids stay
// "img-{position + 1}".
std::vector<BatchRequest> image_requests_from_chat_args(std::span<const nlohmann::json> images,
                                                        const ImageBatchDefaults& defaults);
std::vector<BatchRequest> image_requests_from_tool_args(std::span<const nlohmann::json> images,
                                                        const ImageBatchDefaults& defaults);

// What the gallery filter reads of one item.
struct GalleryItemView {
  std::string_view media_type;
  std::string_view prompt;
};
// Positions of the first `limit` items, in index order, whose media type equals the filter and
// whose lower-cased prompt (base::unicode_lower) contains the (already lower-cased) search text.
std::vector<std::size_t> gallery_matching_items(std::span<const GalleryItemView> items,
                                                const std::optional<std::string>& media_type,
                                                const std::optional<std::string>& search, std::size_t limit);

std::vector<std::pair<std::string, std::string>> generated_image_pairs(
    std::span<const trellion::sdk::GeneratedImage> images);

// "{base}/.kestrune/guide/{topic}.json", or none when the topic is not one file-name component.
std::optional<std::filesystem::path> guide_doc_path(const std::filesystem::path& base, std::string_view topic);

}  // namespace kestrune::commands::media
