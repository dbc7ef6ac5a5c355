#pragma once
// The kind of work a model serves, held in one byte, in this order.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrune::commands::models {

enum class ModelCategory : std::uint8_t {
  text,
  image,
  image_edit,
  video,
  music,
  tts,
  stt,
  embeddings,
  search,
  research,
  structured,
  deep_research,
  gemini_live,
  grok_voice,
};

// "text", "image", "image-edit", ... "grok-voice".
std::string_view category_name(ModelCategory category);

// The category of exactly one of the eleven names the catalogue queries take (case matters):
// music, deep-research and gemini-live rows are listed whole but never asked for by name.
std::optional<ModelCategory> parse_model_category(std::string_view name);

}  // namespace kestrune::commands::models
