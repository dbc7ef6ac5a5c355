#include "tool_image_gen/image_gen.h"

namespace image_gen {

std::string model_id(ImageGenProvider provider) {
  switch (provider) {
    case ImageGenProvider::XaiGrok2Image: return "grok-2-image-1212";
    case ImageGenProvider::XaiImagine: return "grok-imagine-image";
    case ImageGenProvider::XaiImaginePro: return "grok-imagine-image-pro";
    case ImageGenProvider::GeminiFlash:
    case ImageGenProvider::GeminiFlash2:
    case ImageGenProvider::GeminiPro: return gemini::model_for_provider(provider);
    case ImageGenProvider::GoogleGenAi: return "imagen-4.0-generate-001";
    case ImageGenProvider::GoogleVertex: return "imagegeneration@006";
    default: return openai::model_name(provider);
  }
}

tool_error::ToolResult<ImageGenOutput> ImageGenTool::execute(const ImageGenInput& input) const {
  BranchResult<ImageGenOutput> outcome;
  switch (input.provider) {
    case ImageGenProvider::XaiGrok2Image:
    case ImageGenProvider::XaiImagine:
    case ImageGenProvider::XaiImaginePro: outcome = xai::generate(input); break;
    case ImageGenProvider::GeminiFlash:
    case ImageGenProvider::GeminiFlash2:
    case ImageGenProvider::GeminiPro: outcome = gemini::generate(input); break;
    case ImageGenProvider::GoogleGenAi: outcome = google_genai::generate(input); break;
    case ImageGenProvider::GoogleVertex: outcome = google_vertex::generate(input); break;
    default: outcome = input.stream ? openai::generate_streaming(input) : openai::generate(input); break;
  }
  if (!outcome) return std::unexpected(tool_error::ToolError::execution_failed(std::move(outcome.error().message)));
  return std::move(*outcome);
}

}  // namespace image_gen
