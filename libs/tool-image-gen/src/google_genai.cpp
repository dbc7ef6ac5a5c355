// Imagen through the Generative Language API's predict method.
#include <algorithm>

#include "common.h"
#include "tool_image_gen/image_gen.h"
#include "tool_image_gen/replies.h"

namespace image_gen::google_genai {

BranchResult<ImageGenOutput> generate(const ImageGenInput& input) {
  const image_gen::detail::Stopwatch clock;
  auto key = image_gen::detail::resolve_key(input.api_key, "GEMINI_API_KEY");
  if (!key) return std::unexpected(key.error());
  const std::string model = "imagen-4.0-generate-001";
  nlohmann::json parameters{{"sampleCount", std::clamp<int>(input.count, 1, 4)}};
  if (input.aspect_ratio) parameters["aspectRatio"] = *input.aspect_ratio;
  const nlohmann::json body{{"instances", nlohmann::json::array({{{"prompt", input.prompt}}})},
                            {"parameters", parameters}};
  const std::string parse_failed = "Failed to parse Google GenAI API response";
  auto text = image_gen::detail::post_json(endpoints().gemini + "/v1beta/models/" + model + ":predict",
                                           {{"x-goog-api-key", *key}}, body.dump(),
                                           {"Failed to send request to Google GenAI API", "Google GenAI API error"},
                                           parse_failed);
  if (!text) return std::unexpected(text.error());
  auto images = image_gen::detail::images_from_predictions<GenAIResponse>(
      *text, {parse_failed, "Google GenAI returned invalid base64 image data", "No images returned from Google GenAI API"});
  if (!images) return std::unexpected(images.error());
  return image_gen::detail::output(clock, "google_genai", model, input, std::move(*images), std::nullopt);
}

}  // namespace image_gen::google_genai
