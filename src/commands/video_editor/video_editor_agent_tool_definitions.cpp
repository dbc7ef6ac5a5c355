// The video assembly tool's definition as the model is offered it.
#include "commands/video_editor/video_editor_tool_table.h"
#include "tools/approval_args.h"
#include "tools/schema_builders.h"

namespace kestrune::commands::video_editor {

using agent::catalogue::ToolDefinition;
using agent::tools::ApprovalArgs;
using agent::tools::ToolApprovalText;
using namespace agent::catalogue::detail;

ToolDefinition assemble_video_definition() {
  return function_tool(
      "assemble_video",
      "Stitch gallery images and/or videos into an MP4. Requires FFmpeg. Returns the gallery_id of the finished "
      "video. Two modes — chosen automatically: (1) IMAGE SLIDESHOW: all clips are images → crossfade (xfade) "
      "transitions, duration_ms controls each slide length. (2) VIDEO CONCAT: any clip is a video → clean-cut "
      "concatenation. If all clips are videos with no external audio, each video's embedded audio is preserved and "
      "merged. Images and videos can be mixed freely. When audio_gallery_id is provided, clip durations are "
      "auto-scaled if the audio is longer than the total clip time. To add subtitles set caption on each clip. "
      "Typical flows: generate_image → assemble_video (slideshow) | list_gallery_items (find 2 video clips) → "
      "assemble_video (join them).",
      {{"aspect_ratio",
        param(
            "string",
            "Output dimensions: 16:9 (1920×1080, YouTube), 9:16 (1080×1920, TikTok/Reels), 1:1 (1080×1080, Instagram), "
            "4:5 (1080×1350, Instagram Portrait). Default: 16:9")},
       {"audio_gallery_id",
        param(
            "string",
            "Gallery ID of the audio track (from generate_tts_audio). If provided and audio is longer than the clips, "
            "clip durations are scaled up automatically.")},
       {"clips",
        array(
            "Ordered list of clips (images or videos). Each clip needs a gallery_id from generate_image, "
            "generate_video, or list_gallery_items.",
            object_schema(
                {{"caption",
                  param(
                      "string",
                      "Optional subtitle text rendered on this clip (white text with dark background, centred near the "
                      "bottom). Use this for scene captions or spoken-word subtitles.")},
                 {"duration_ms",
                  param(
                      "integer",
                      "Display time in milliseconds (default 3000 = 3 seconds). For images: controls slide length. For "
                      "videos: video plays its natural duration (this value is used only for audio-scaling estimates). "
                      "Auto-scaled if audio is longer than total duration.")},
                 {"gallery_id", param("string", "Gallery ID of the image OR video to use")},
                 {"transition_ms",
                  param("integer", "Crossfade duration into the next clip in milliseconds (default 500)")}},
                {"gallery_id"}))},
       {"fps", param("integer", "Frames per second: 24 or 30 (default 30)")},
       {"prompt", param("string", "Short description for the gallery entry (e.g. 'Blog post video: Top 5 AI Tools')")},
       {"quality",
        param("string", "Encoding quality: fast (quick export), good (balanced, default), best (highest quality)")}},
      Required{"clips"});
}

}  // namespace kestrune::commands::video_editor
