// Gemini image models through generateContent; the answer is one JSON object or, from some
// proxies, one object per line.
#include <stdexcept>

#include "base/text_lines.h"
#include "common.h"
#include "tool_image_gen/image_gen.h"

namespace image_gen::gemini {
namespace {

struct GeminiPart {
  std::optional<std::string> text;
  std::optional<std::string> data;
  bool thought = false;
};

// The parts of every candidate, in order; nothing when the chunk does not decode. A missing or
// null member counts as absent; a member of another kind makes the chunk undecodable.
std::optional<std::vector<GeminiPart>> decode_chunk(const nlohmann::json& chunk) {
  const auto present = [](const nlohmann::json& object, const char* key) -> const nlohmann::json* {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
  };
  if (!chunk.is_object()) return std::nullopt;
  std::vector<GeminiPart> parts;
  const auto* candidates = present(chunk, "candidates");
  if (!candidates) return parts;
  if (!candidates->is_array()) return std::nullopt;
  for (const auto& candidate : *candidates) {
    if (!candidate.is_object()) return std::nullopt;
    const auto* content = present(candidate, "content");
    if (!content) continue;
    if (!content->is_object()) return std::nullopt;
    const auto* list = present(*content, "parts");
    if (!list) continue;
    if (!list->is_array()) return std::nullopt;
    for (const auto& part : *list) {
      if (!part.is_object()) return std::nullopt;
      GeminiPart read;
      if (const auto* text = present(part, "text")) {
        if (!text->is_string()) return std::nullopt;
        read.text = text->get<std::string>();
      }
      if (const auto* thought = present(part, "thought")) {
        if (!thought->is_boolean()) return std::nullopt;
        read.thought = thought->get<bool>();
      }
      if (const auto* inline_data = present(part, "inlineData")) {
        if (!inline_data->is_object()) return std::nullopt;
        if (const auto* data = present(*inline_data, "data")) {
          if (!data->is_string()) return std::nullopt;
          read.data = data->get<std::string>();
        }
        if (const auto* mime = present(*inline_data, "mimeType"); mime && !mime->is_string()) return std::nullopt;
      }
      parts.push_back(std::move(read));
    }
  }
  return parts;
}

}  // namespace

std::string model_for_provider(ImageGenProvider provider) {
  switch (provider) {
    case ImageGenProvider::GeminiFlash: return "gemini-2.5-flash-image";
    case ImageGenProvider::GeminiFlash2: return "gemini-3.1-flash-image-preview";
    case ImageGenProvider::GeminiPro: return "gemini-3-pro-image-preview";
    default: throw std::logic_error("model_for_provider called with non-Gemini provider");
  }
}

// Appends the texts and pictures of one decoded chunk; thought parts are skipped.
BranchResult<void> collect_gemini_parts(const std::vector<GeminiPart>& parts, std::vector<std::string>& pictures,
                                        std::vector<std::string>& texts) {
  for (const auto& part : parts) {
    if (part.thought) continue;
    if (part.text) texts.push_back(*part.text);
    if (part.data) {
      if (auto fault = image_gen::detail::base64_fault(*part.data))
        return std::unexpected(BranchFailure{"Gemini returned invalid base64 image data", fault});
      pictures.push_back(*part.data);
    }
  }
  return {};
}

BranchResult<ImageGenOutput> generate(const ImageGenInput& input) {
  const image_gen::detail::Stopwatch clock;
  auto key = image_gen::detail::resolve_key(input.api_key, "GEMINI_API_KEY");
  if (!key) return std::unexpected(key.error());
  const std::string model = model_for_provider(input.provider);

  nlohmann::json image_config{{"aspectRatio", input.aspect_ratio.value_or("1:1")}};
  if (input.provider != ImageGenProvider::GeminiFlash) image_config["imageSize"] = input.image_size.value_or("1K");
  nlohmann::json generation{{"responseModalities", {"IMAGE", "TEXT"}}, {"imageConfig", image_config}};
  if (input.provider == ImageGenProvider::GeminiFlash2) generation["thinkingConfig"] = {{"thinkingLevel", "MINIMAL"}};
  const nlohmann::json body{
      {"contents", nlohmann::json::array({{{"role", "user"}, {"parts", nlohmann::json::array({{{"text", input.prompt}}})}}})},
      {"generationConfig", generation}};

  // The key goes in a header on both roads, never in an address that could be logged.
  const bool proxy = input.base_url.has_value();
  const std::string url = (proxy ? *input.base_url : endpoints().gemini) + "/v1beta/models/" + model +
                          ":generateContent";
  std::vector<std::pair<std::string, std::string>> headers;
  if (proxy) headers.emplace_back("Authorization", "Bearer " + *key);
  else headers.emplace_back("x-goog-api-key", *key);
  auto text = image_gen::detail::post_json(
      url, std::move(headers), body.dump(),
      {proxy ? "Failed to send request to Gemini API via proxy" : "Failed to send request to Gemini API",
       "Gemini API error"},
      "");
  if (!text) return std::unexpected(text.error());

  std::vector<std::string> pictures, texts;
  const auto whole = nlohmann::json::parse(*text, nullptr, false);
  if (auto parts = whole.is_discarded() ? std::nullopt : decode_chunk(whole)) {
    if (auto done = collect_gemini_parts(*parts, pictures, texts); !done) return std::unexpected(done.error());
  } else {
    for (const auto& line : kestrune::base::split_lines(*text)) {
      if (line.find_first_not_of(" \t\r\n\v\f") == std::string::npos) continue;
      const auto value = nlohmann::json::parse(line, nullptr, false);
      if (value.is_discarded()) continue;
      auto line_parts = decode_chunk(value);
      if (!line_parts) continue;
      if (auto done = collect_gemini_parts(*line_parts, pictures, texts); !done) return std::unexpected(done.error());
    }
  }
  if (pictures.empty()) return std::unexpected(BranchFailure{"No images returned from Gemini API", std::nullopt});

  std::vector<ImageGenImage> images;
  for (std::uint32_t index = 0; index < pictures.size(); ++index)
    images.push_back({std::move(pictures[index]), "png", index});
  std::optional<std::string> revised;
  for (const auto& piece : texts) revised = revised ? *revised + " " + piece : piece;
  const std::string word = input.provider == ImageGenProvider::GeminiFlash    ? "gemini_flash"
                           : input.provider == ImageGenProvider::GeminiFlash2 ? "gemini_flash_2"
                                                                              : "gemini_pro";
  return image_gen::detail::output(clock, word, model, input, std::move(images), std::move(revised));
}

}  // namespace image_gen::gemini
