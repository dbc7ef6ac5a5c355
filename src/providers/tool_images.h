#pragma once
// Images a tool's result carries to the model (a local MCP tool's image content). Tool runners
// answer text, so the images ride behind the text, each after a separator that holds a token
// drawn once per process: no tool output, file or server can forge one. Each loop takes them
// apart before it shortens or shows the text, and gives them to the model in its road's own form.

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::providers {

struct ToolImage {
  std::string mime_type;  // "image/png", "image/jpeg", "image/gif" or "image/webp"
  std::string data;       // base64
};

struct ToolOutput {
  std::string text;
  std::vector<ToolImage> images;
};

namespace tool_images_detail {

inline const std::string& separator() {
  static const std::string text = [] {
    std::random_device device;
    std::string made = "\n\x1e" "tool-image-";
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) made += kHex[device() & 15];
    return made + "\x1f";
  }();
  return text;
}

}  // namespace tool_images_detail

// The text with the images behind it.
inline std::string attach_tool_images(std::string text, const std::vector<ToolImage>& images) {
  for (const auto& image : images) {
    text += tool_images_detail::separator();
    text += image.mime_type;
    text += '\x1f';
    text += image.data;
  }
  return text;
}

// The text and the images attached to it (none for any other text).
inline ToolOutput take_tool_images(std::string_view output) {
  const std::string& separator = tool_images_detail::separator();
  ToolOutput taken;
  auto at = output.find(separator);
  taken.text = std::string(output.substr(0, at));
  while (at != std::string_view::npos) {
    const auto start = at + separator.size();
    at = output.find(separator, start);
    const std::string_view piece = output.substr(start, at == std::string_view::npos ? output.npos : at - start);
    const auto split = piece.find('\x1f');
    if (split == std::string_view::npos) continue;
    taken.images.push_back({std::string(piece.substr(0, split)), std::string(piece.substr(split + 1))});
  }
  return taken;
}

inline std::string image_data_url(const ToolImage& image) { return "data:" + image.mime_type + ";base64," + image.data; }

// Messages interface: a tool_result's content, the text alone or a text block and image blocks.
inline nlohmann::json anthropic_tool_result_content(const ToolOutput& output) {
  if (output.images.empty()) return output.text;
  auto blocks = nlohmann::json::array({{{"type", "text"}, {"text", output.text}}});
  for (const auto& image : output.images) {
    blocks.push_back(
        {{"type", "image"},
         {"source", {{"type", "base64"}, {"media_type", image.mime_type}, {"data", image.data}}}});
  }
  return blocks;
}

// Responses interface (OpenAI, xAI): a function_call_output carries text, so the images follow the
// call outputs as one user message.
inline nlohmann::json responses_image_message(const std::vector<ToolImage>& images) {
  auto content = nlohmann::json::array();
  for (const auto& image : images) content.push_back({{"type", "input_image"}, {"image_url", image_data_url(image)}});
  return {{"role", "user"}, {"content", std::move(content)}};
}

// Gemini: inline data parts beside the function responses of the same turn.
inline nlohmann::json gemini_image_part(const ToolImage& image) {
  return {{"inlineData", {{"mimeType", image.mime_type}, {"data", image.data}}}};
}

}  // namespace kestrune::providers
