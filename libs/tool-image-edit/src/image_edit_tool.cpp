#include "tool_image_edit/image_edit.h"

namespace image_edit {

tool_error::ToolResult<ImageEditOutput> ImageEditTool::execute(const ImageEditInput& input) const {
  EditResult<ImageEditOutput> outcome;
  switch (input.provider) {
    case ImageEditProvider::GeminiFlash:
    case ImageEditProvider::GeminiPro: outcome = gemini_edit::edit(input); break;
    case ImageEditProvider::OpenAiGptImage1: outcome = openai_edit::edit(input); break;
    case ImageEditProvider::XaiImagine: outcome = xai_edit::edit(input); break;
  }
  if (!outcome) return std::unexpected(tool_error::ToolError::execution_failed(std::move(outcome.error().message)));
  return std::move(*outcome);
}

}  // namespace image_edit
