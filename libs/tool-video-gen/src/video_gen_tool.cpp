#include "tool_video_gen/video_gen.h"

namespace video_gen {

tool_error::ToolResult<VideoGenOutput> VideoGenTool::execute(VideoGenInput input) const {
  VideoResult<VideoGenOutput> outcome;
  switch (input.provider) {
    case VideoGenProvider::VeoVertex: outcome = veo::generate_vertex(input); break;
    case VideoGenProvider::VeoGenAi: outcome = veo::generate_genai(input); break;
    case VideoGenProvider::Sora:
    case VideoGenProvider::SoraPro: outcome = sora::generate(input); break;
    case VideoGenProvider::GrokVideo: outcome = grok_video::generate(input); break;
  }
  if (!outcome) return std::unexpected(tool_error::ToolError::execution_failed(std::move(outcome.error().message)));
  return std::move(*outcome);
}

}  // namespace video_gen
