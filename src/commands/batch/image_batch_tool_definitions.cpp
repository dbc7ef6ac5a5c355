// The image batch tool's definition as the model is offered it.
#include "commands/batch/image_batch_tool_table.h"
#include "tools/schema_builders.h"

namespace kestrune::commands::batch {

using agent::catalogue::ToolDefinition;
using namespace agent::catalogue::detail;

ToolDefinition batch_images_definition() {
  return function_tool(
      "batch_images",
      "Submit a batch of image generation requests for async processing at 50% off standard pricing. Results "
      "usually complete in minutes, up to 24 hours max. Use when the user wants multiple images generated "
      "efficiently. Each image can have its own settings (size, quality, style). Note: if n>1, each prompt "
      "generates multiple images (e.g. 5 prompts with n:4 = 20 images). Check batch progress with "
      "check_batch_status and download results with retrieve_batch_results.",
      {{"images",
        array(
            "Array of image generation requests",
            object_schema(
                {{"background", param("string", "'transparent', 'opaque', or 'auto'")},
                 {"n", param("integer", "Number of variations for this prompt (1-4, default 1)")},
                 {"prompt",
                  param("string", "Image generation prompt — be specific about subject, style, composition, colors")},
                 {"quality", param("string", "Quality: 'low', 'medium', 'high', 'auto'")},
                 {"size",
                  param("string",
                        "Image size: '1024x1024' (default), '1536x1024' (landscape), '1024x1536' (portrait), 'auto'")},
                 {"style", param("string", "Style hint (model-dependent)")}},
                {"prompt"}))},
       {"model",
        param("string",
              "Image model: 'gpt-image-1' (default), 'gpt-image-1-mini' (cheaper), 'gpt-image-1.5' (best quality)")},
       {"name", param("string", "Batch job name for tracking")},
       {"quality", param("string", "Default quality for all images")},
       {"size", param("string", "Default size for all images (individual overrides take priority)")}},
      Required{"images"});
}

}  // namespace kestrune::commands::batch
