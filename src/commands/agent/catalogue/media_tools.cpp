// Media generation and editing, the gallery, video assembly and PDF document data.
#include "commands/agent/catalogue/catalogue_groups.h"
#include "tools/schema_builders.h"

namespace kestrune::commands::agent::catalogue::detail {

void append_media_tools(ToolList& list) {
  list.push_back(function_tool(
      "generate_image",
      "Generate an image using AI. Use when the user asks for visuals, diagrams, art, illustrations, or any image. "
      "The image will be displayed inline in the conversation. The model/provider is selected by the user via the "
      "UI — just provide the prompt.",
      {{"aspect_ratio", param("string", "Aspect ratio (e.g. '1:1', '16:9', '9:16', '4:3')")},
       {"count", param("integer", "Number of images to generate (1-4, default 1)")},
       {"prompt", param("string",
                        "Detailed description of the image to generate. Be specific about style, composition, colors, "
                        "and subject.")}},
      Required{"prompt"}));
  list.push_back(function_tool(
      "generate_video",
      "Generate a short video clip using AI. Use when the user asks for video, animation, or motion content. The "
      "video will be displayed inline in the conversation. The model/provider is selected by the user via the UI — "
      "just provide the prompt.",
      {{"aspect_ratio", param("string", "Aspect ratio (e.g. '16:9', '9:16', '1:1')")},
       {"duration_seconds", param("integer", "Duration in seconds (4, 8, or 12). Default 8.")},
       {"prompt",
        param(
            "string",
            "Detailed description of the video to generate. Describe the scene, motion, camera movement, and style.")}},
      Required{"prompt"}));
  list.push_back(function_tool(
      "edit_image",
      "Edit an existing image using AI. Modify style, add/remove objects, change backgrounds, apply "
      "transformations. Reads the image from the given file path.",
      {{"count", param("integer", "Number of variants to generate (1-4, default 1)")},
       {"image_path", param("string", "Path to the image file to edit")},
       {"mask_path", param("string", "Path to mask PNG for inpainting (gpt_image only, white=edit area)")},
       {"prompt",
        param(
            "string",
            "Description of the edit to make (e.g. 'make it look like a watercolor painting', 'remove the background', "
            "'add a sunset sky')")},
       {"provider",
        param("string",
              "Edit provider: xai (default), gemini_flash, gemini_pro, gpt_image. Use if user requests a specific "
              "provider.")},
       {"quality", param("string", "Quality level: low, medium, high (gpt_image only)")},
       {"size", param("string", "Output size e.g. '1024x1024' (gpt_image only)")}},
      Required{"image_path", "prompt"}));
  list.push_back(function_tool(
      "edit_video",
      "Edit an existing video using AI. Restyle scenes, modify content, change visual style. Reads the video from "
      "the given file path. Currently xAI only.",
      {{"prompt",
        param("string", "Description of the edit to make (e.g. 'restyle in anime style', 'make it look cinematic')")},
       {"video_path", param("string", "Path to the video file to edit")}},
      Required{"video_path", "prompt"}));
  list.push_back(function_tool(
      "generate_tts_audio",
      "Generate speech audio from text using TTS and save it to the gallery. Returns a gallery_id you can pass to "
      "assemble_video as audio_gallery_id. Use this for narration, voiceovers, or any spoken audio.",
      {{"model", param("string",
                       "Model: openai_tts (fast), openai_tts_hd (high quality), openai_gpt4o_tts (expressive). Omit "
                       "for default.")},
       {"provider", param("string", "TTS provider: openai (default) or google")},
       {"text", param("string", "The text to speak. Can be a full script or narration.")},
       {"voice",
        param("string",
              "Voice name. OpenAI: alloy (neutral), echo (male), fable (British), onyx (deep), nova (female), shimmer "
              "(soft). Google: Kore, Charon, Fenrir, Aoede. Default: alloy")}},
      Required{"text"}));
  list.push_back(function_tool(
      "list_gallery_items",
      "List items in the media gallery. Use after generate_image or generate_tts_audio to retrieve gallery_ids for "
      "use in assemble_video. Filter by type and/or search by prompt text.",
      {{"limit", param("integer", "Max items to return (default 20, max 100)")},
       {"media_type", param("string", "Filter by type: image, video, or audio. Omit for all types.")},
       {"search", param("string", "Optional text to search within item prompts (case-insensitive)")}},
      kNoRequired));
  list.push_back(function_tool(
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
      Required{"clips"}));
  list.push_back(function_tool(
      "prepare_document_data",
      "Prepare structured data for PDF document generation. Call this BEFORE calling any generate_* MCP tool. "
      "Takes a document type and natural language description, returns clean JSON matching the PDF engine's "
      "schema. Supported types: invoice, contract, share_certificate, dividend_voucher, stock_transfer, "
      "board_resolution, director_consent, director_appointment, director_resignation, written_resolution.",
      {{"description",
        param("string",
              "Natural language description of the document to create. Include all relevant details: names, amounts, "
              "dates, items, etc.")},
       {"document_type",
        param(
            "string",
            "Document type: invoice, contract, share_certificate, dividend_voucher, stock_transfer, board_resolution, "
            "director_consent, director_appointment, director_resignation, written_resolution")}},
      Required{"document_type", "description"}));
}

}  // namespace kestrune::commands::agent::catalogue::detail
