#include <algorithm>
#include <stdexcept>

#include "common.h"
#include "openai_body.h"
#include "tool_image_gen/image_gen.h"
#include "tool_image_gen/replies.h"

namespace image_gen::openai {

std::string model_name(ImageGenProvider provider) {
  switch (provider) {
    case ImageGenProvider::OpenAiDallE3: return "dall-e-3";
    case ImageGenProvider::OpenAiDallE2: return "dall-e-2";
    case ImageGenProvider::OpenAiGptImage1: return "gpt-image-1";
    case ImageGenProvider::OpenAiGptImage1Mini: return "gpt-image-1-mini";
    case ImageGenProvider::OpenAiGptImage15: return "gpt-image-1.5";
    default: throw std::logic_error("model_name called with non-OpenAI provider");
  }
}

namespace detail {

std::string provider_word(const std::string& model) {
  std::string word = "openai_" + model;
  std::replace(word.begin(), word.end(), '-', '_');
  std::replace(word.begin(), word.end(), '.', '_');
  return word;
}

std::string images_url(const ImageGenInput& input) {
  return input.base_url.value_or(endpoints().openai) + "/v1/images/generations";
}

void add_compression(nlohmann::json& body, const ImageGenInput& input, const std::string& format) {
  if (input.output_compression && (format == "jpeg" || format == "webp"))
    body["output_compression"] = *input.output_compression;
}

}  // namespace detail

BranchResult<ImageGenOutput> generate(const ImageGenInput& input) {
  const image_gen::detail::Stopwatch clock;
  auto key = image_gen::detail::resolve_key(input.api_key, "OPENAI_API_KEY");
  if (!key) return std::unexpected(key.error());
  const std::string model = model_name(input.provider);
  const std::string format = input.output_format.value_or("png");
  const auto n = std::clamp<int>(input.count, 1, 10);

  nlohmann::json body{{"model", model}, {"prompt", input.prompt}};
  if (input.provider == ImageGenProvider::OpenAiDallE3) {
    body["n"] = 1;
    body["size"] = input.size.value_or("1024x1024");
    body["quality"] = input.quality.value_or("standard");
    body["style"] = input.style.value_or("vivid");
    body["response_format"] = "b64_json";
  } else if (input.provider == ImageGenProvider::OpenAiDallE2) {
    body["n"] = n;
    body["size"] = input.size.value_or("1024x1024");
    body["response_format"] = "b64_json";
  } else {
    body["n"] = n;
    body["size"] = input.size.value_or("auto");
    body["quality"] = input.quality.value_or("auto");
    body["background"] = input.background.value_or("auto");
    body["output_format"] = format;
    detail::add_compression(body, input, format);
  }

  auto text = image_gen::detail::post_json(detail::images_url(input), {{"Authorization", "Bearer " + *key}},
                                           body.dump(),
                                           {"Failed to send request to OpenAI API", "OpenAI API error"},
                                           "Failed to parse OpenAI API response");
  if (!text) return std::unexpected(text.error());
  auto images = image_gen::detail::images_from_data<OpenAIResponse>(
      *text, format,
      {"Failed to parse OpenAI API response", "OpenAI returned invalid base64 image data",
       "No images returned from OpenAI API"});
  if (!images) return std::unexpected(images.error());
  return image_gen::detail::output(clock, detail::provider_word(model), model, input, std::move(images->images),
                                   std::move(images->revised_prompt));
}

}  // namespace image_gen::openai
