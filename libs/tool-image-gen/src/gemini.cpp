// Gemini image models through generateContent; the answer is one JSON object or, from some
// proxies, one object per line.
#include <stdexcept>

#include "base/text_lines.h"
#include "common.h"
#include "tool_image_gen/image_gen.h"
#include "tool_image_gen/replies.h"

namespace image_gen::gemini {
std::string model_for_provider(ImageGenProvider provider) {
  switch (provider) {
    case ImageGenProvider::GeminiFlash: return "gemini-2.5-flash-image";
    case ImageGenProvider::GeminiFlash2: return "gemini-3.1-flash-image-preview";
    case ImageGenProvider::GeminiPro: return "gemini-3-pro-image-preview";
    default: throw std::logic_error("model_for_provider called with non-Gemini provider");
  }
}

// Appends the texts and pictures of one decoded chunk; thought parts are skipped. The chunk is
// used up: its texts move into the lists.
BranchResult<void> collect_gemini_parts(GeminiChunk&& chunk, std::vector<std::string>& pictures,
                                        std::vector<std::string>& texts) {
  if (!chunk.candidates) return {};
  for (auto& candidate : *chunk.candidates) {
    if (!candidate.content || !candidate.content->parts) continue;
    for (auto& part : *candidate.content->parts) {
      if (part.thought == true) continue;
      if (part.text) texts.push_back(std::move(*part.text));
      if (part.inline_data && part.inline_data->data) {
        if (auto fault = image_gen::detail::base64_fault(*part.inline_data->data))
          return std::unexpected(BranchFailure{"Gemini returned invalid base64 image data", fault});
        pictures.push_back(std::move(*part.inline_data->data));
      }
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

  // The whole text as one chunk; failing that, one chunk a line, lines that do not decode skipped.
  std::vector<std::string> pictures, texts;
  if (auto whole = kestrune::records::from_text<GeminiChunk>(*text)) {
    if (auto done = collect_gemini_parts(std::move(*whole), pictures, texts); !done) return std::unexpected(done.error());
  } else {
    for (const auto& line : kestrune::base::split_lines(*text)) {
      if (line.find_first_not_of(" \t\r\n\v\f") == std::string::npos) continue;
      auto chunk = kestrune::records::from_text<GeminiChunk>(line);
      if (!chunk) continue;
      if (auto done = collect_gemini_parts(std::move(*chunk), pictures, texts); !done)
        return std::unexpected(done.error());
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
