#pragma once
// The heading and style words of each image and video style preset, applied around a prompt by
// the generation commands. Ids are those of image_templates() and video_templates().

#include <span>
#include <string>
#include <string_view>

namespace media_core {

struct StyleText {
  std::string_view id;
  std::string_view heading;  // capitals, ending with a colon
  std::string_view style;    // video styles end with a full stop; image styles do not
};

std::span<const StyleText> image_style_texts();
std::span<const StyleText> video_style_texts();
// Exact, case-sensitive id; nothing when the list has no such preset.
const StyleText* find_image_style(std::string_view id);
const StyleText* find_video_style(std::string_view id);
// "{heading} {prompt}. {style}", nothing trimmed.
std::string apply_style_template(const StyleText& style, std::string_view prompt);

}  // namespace media_core
