#include "commands/models/model_category.h"

#include <array>

namespace kestrune::commands::models {
namespace {

constexpr std::array<std::string_view, 14> kNames = {
    "text",  "image",  "image-edit", "video",    "music",      "tts",           "stt",
    "embeddings", "search", "research", "structured", "deep-research", "gemini-live", "grok-voice",
};

}  // namespace

std::string_view category_name(ModelCategory category) { return kNames[static_cast<std::size_t>(category)]; }

std::optional<ModelCategory> parse_model_category(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const auto category = static_cast<ModelCategory>(i);
    const bool queried = category != ModelCategory::music && category != ModelCategory::deep_research &&
                         category != ModelCategory::gemini_live;
    if (kNames[i] == name) return queried ? std::optional(category) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kestrune::commands::models
