// The media tools' definitions as the model is offered them.
#include "commands/media/media_tool_table.h"
#include "tools/approval_args.h"
#include "tools/schema_builders.h"

namespace kestrune::commands::media {

using agent::catalogue::ToolDefinition;
using agent::tools::ApprovalArgs;
using agent::tools::ToolApprovalText;
using namespace agent::catalogue::detail;

ToolDefinition generate_image_definition() {
  return function_tool(
      "generate_image",
      "Generate an image using AI. Use when the user asks for visuals, diagrams, art, illustrations, or any image. "
      "The image will be displayed inline in the conversation. The model/provider is selected by the user via the "
      "UI — just provide the prompt.",
      {{"aspect_ratio", param("string", "Aspect ratio (e.g. '1:1', '16:9', '9:16', '4:3')")},
       {"count", param("integer", "Number of images to generate (1-4, default 1)")},
       {"prompt", param("string",
                        "Detailed description of the image to generate. Be specific about style, composition, colors, "
                        "and subject.")}},
      Required{"prompt"});
}

ToolDefinition generate_video_definition() {
  return function_tool(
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
      Required{"prompt"});
}

ToolDefinition edit_image_definition() {
  return function_tool(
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
      Required{"image_path", "prompt"});
}

ToolDefinition edit_video_definition() {
  return function_tool(
      "edit_video",
      "Edit an existing video using AI. Restyle scenes, modify content, change visual style. Reads the video from "
      "the given file path. Currently xAI only.",
      {{"prompt",
        param("string", "Description of the edit to make (e.g. 'restyle in anime style', 'make it look cinematic')")},
       {"video_path", param("string", "Path to the video file to edit")}},
      Required{"video_path", "prompt"});
}

ToolDefinition generate_tts_audio_definition() {
  return function_tool(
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
      Required{"text"});
}

ToolDefinition list_gallery_items_definition() {
  return function_tool(
      "list_gallery_items",
      "List items in the media gallery. Use after generate_image or generate_tts_audio to retrieve gallery_ids for "
      "use in assemble_video. Filter by type and/or search by prompt text.",
      {{"limit", param("integer", "Max items to return (default 20, max 100)")},
       {"media_type", param("string", "Filter by type: image, video, or audio. Omit for all types.")},
       {"search", param("string", "Optional text to search within item prompts (case-insensitive)")}},
      kNoRequired);
}

}  // namespace kestrune::commands::media
