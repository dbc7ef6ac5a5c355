/*
 * Turns tool names into the JSON definitions offered to a model. Each function tool has a small
 * builder made from property, schema and function_tool, and flat_definition maps a name to its
 * builder. build_chat_tools returns those flat definitions as they are, while
 * build_chat_function_tools first renames and thins the names, then has wrap_function_tools
 * regroup the result. media_tool_definition stands apart with shorter texts of its own, so a
 * change to a media builder does not reach it. Nothing here is shared or cached: each call builds
 * fresh values.
 */
#include "commands/chat/chat_tool_catalogue.h"

#include <set>
#include <string_view>
#include <utility>

namespace kestrune::commands::chat {
namespace {

using nlohmann::json;

// Gives just a type and a description. Ranges and defaults such as "1-4, default 1" therefore live
// in the description text, and the schema itself carries no minimum, maximum or enum for them.
json property(std::string_view type, std::string_view description) {
  return {{"type", type}, {"description", description}};
}

// An object schema; without required names it has no "required" member at all.
json schema(json properties, std::vector<std::string_view> required) {
  // The names in required are not checked against properties, so both lists must be edited
  // together.
  json result = {{"type", "object"}, {"properties", std::move(properties)}};
  if (!required.empty()) result["required"] = required;
  return result;
}

// The flat form: name, description and parameters sit beside "type". wrap_function_tools relies on
// these exact member names. The order written here does not matter, since nlohmann::json keeps
// object keys sorted.
json function_tool(std::string_view name, std::string_view description, json parameters) {
  return {{"type", "function"}, {"name", name}, {"description", description}, {"parameters", std::move(parameters)}};
}

// Only prompt is required, so a call may come without count or aspect_ratio. The model is not a
// parameter because it travels in the request's image_model.
json generate_image_tool() {
  return function_tool(
      "generate_image",
      "Generate an image using AI. Use when the user asks for visuals, images, art, illustrations, diagrams, or "
      "photos. The image will be displayed inline in the conversation. The model is selected by the user via the UI.",
      schema({{"prompt", property("string", "Detailed description of the image to generate. Be specific about style, "
                                            "composition, colors, and subject.")},
              {"count", property("integer", "Number of images (1-4, default 1)")},
              {"aspect_ratio", property("string", "Aspect ratio (e.g. '1:1', '16:9', '9:16', '4:3')")}},
             {"prompt"}));
}

// The length is named duration_seconds here, not duration as in VideoSettings.
json generate_video_tool() {
  return function_tool(
      "generate_video",
      "Generate a short video clip using AI. Use when the user asks for video, animation, or motion content. The "
      "video will be displayed inline. The model is selected by the user via the UI.",
      schema({{"prompt", property("string", "Detailed description of the video to generate. Describe the scene, "
                                            "motion, camera movement, and style.")},
              {"duration_seconds", property("integer", "Duration in seconds (5-10, default 8)")},
              {"aspect_ratio", property("string", "Aspect ratio (e.g. '16:9', '9:16', '1:1')")}},
             {"prompt"}));
}

// Works on a gallery_id and requires it. The short edit_image in media_tool_definition takes an
// image_path instead and requires only the prompt, so arguments of one form do not fit the other.
json edit_image_tool() {
  return function_tool("edit_image",
                       "Edit an existing gallery image using AI. Modify style, add/remove objects, change backgrounds. "
                       "Reference a gallery_id from generate_image or list_gallery_items.",
                       schema({{"gallery_id", property("string", "Gallery ID of the image to edit")},
                               {"prompt", property("string", "Description of the edit to apply")},
                               {"provider", property("string", "Image editing provider (optional)")}},
                              {"gallery_id", "prompt"}));
}

json batch_images_tool() {
  // The schema of a single request inside the batch. Its required prompt applies to each element,
  // whereas the outer schema requires only the images array.
  json item = schema({{"prompt", property("string", "Image generation prompt")},
                      {"size", property("string", "Image size: '1024x1024', '1536x1024', '1024x1536', 'auto'")},
                      {"quality", property("string", "Quality: 'low', 'medium', 'high', 'auto'")},
                      {"n", property("integer", "Number of variations (1-4, default 1)")}},
                     {"prompt"});
  json images = property("array", "Array of image generation requests");
  // property has no place for an element schema, so "items" is added afterwards. This must happen
  // before images is moved into the outer schema.
  images["items"] = std::move(item);
  return function_tool(
      "batch_images",
      "Submit a batch of image generation requests for async processing at 50% off standard pricing. Results "
      "usually complete in minutes, up to 24 hours max. Use when the user wants multiple images generated "
      "efficiently. Each image can have its own settings.",
      schema({{"images", std::move(images)},
              {"model", property("string", "Image model: 'gpt-image-1' (default), 'gpt-image-1-mini', 'gpt-image-1.5'")},
              {"name", property("string", "Batch job name")}},
             {"images"}));
}

json assemble_video_tool() {
  // gallery_id is written out by hand because it has a type but no description, and property
  // always adds one.
  json clip = schema({{"gallery_id", {{"type", "string"}}},
                      {"duration_ms", property("integer", "Slide duration in ms (default 3000)")},
                      {"transition_ms", property("integer", "Crossfade duration in ms (default 500)")},
                      {"caption", property("string", "Optional subtitle text for this clip")}},
                     {"gallery_id"});
  json clips = property("array",
                        "Ordered list of clips. Each needs a gallery_id from generate_image, generate_video, or "
                        "list_gallery_items.");
  // Attaches the element schema as batch_images_tool does; clips is moved away in the return
  // below, so it has to be complete by then.
  clips["items"] = std::move(clip);
  return function_tool(
      "assemble_video",
      "Stitch gallery images and/or videos into an MP4 using FFmpeg. Returns the gallery_id of the finished video. "
      "IMAGE SLIDESHOW: all clips are images \u2192 crossfade transitions. VIDEO CONCAT: any clip is a video \u2192 "
      "clean-cut join. When audio_gallery_id is provided, clip durations are auto-scaled to match the audio.",
      schema({{"clips", std::move(clips)},
              {"audio_gallery_id", property("string", "Gallery ID of audio track from generate_tts_audio")},
              {"aspect_ratio", property("string", "16:9 (YouTube), 9:16 (TikTok), 1:1 (Instagram). Default: 16:9")},
              {"fps", property("integer", "24 or 30 (default 30)")},
              {"quality", property("string", "fast, good (default), or best")},
              {"prompt", property("string", "Short description for the gallery entry")}},
             {"clips"}));
}

// The gallery_id this tool promises is what assemble_video accepts as audio_gallery_id. The two
// descriptions refer to each other by name, so a renamed tool or parameter has to be changed in
// both texts.
json generate_tts_audio_tool() {
  return function_tool(
      "generate_tts_audio",
      "Generate speech audio from text using TTS and save it to the gallery. Returns a gallery_id you can pass to "
      "assemble_video as audio_gallery_id. Use this for narration, voiceovers, or any spoken audio.",
      schema({{"text", property("string", "The text to speak. Can be a full script or narration.")},
              {"voice", property("string", "Voice name. OpenAI: alloy, echo, fable, onyx, nova, shimmer. Default: alloy")},
              {"provider", property("string", "TTS provider: openai (default) or google")},
              {"model", property("string", "Model: openai_tts, openai_tts_hd, openai_gpt4o_tts. Omit for default.")}},
             {"text"}));
}

// No argument is required: the empty list makes schema leave out "required", and a call with an
// empty object satisfies the schema.
json list_gallery_items_tool() {
  return function_tool(
      "list_gallery_items",
      "List items in the media gallery. Use after generate_image or generate_tts_audio to retrieve gallery_ids for "
      "use in assemble_video.",
      schema({{"media_type", property("string", "Filter by type: image, video, or audio. Omit for all.")},
              {"search", property("string", "Optional text to search within item prompts")},
              {"limit", property("integer", "Max items to return (default 20, max 100)")}},
             {}));
}

// A function tool despite its closeness to web_search: is_provider_side does not count it, so
// xai_tool_names drops it for multi-agent models.
json fetch_page_tool() {
  return function_tool(
      "fetch_page",
      "Fetch the content of a specific URL and return it as plain text. Use when the user provides a URL they want "
      "you to read, summarise, or analyse.",
      schema({{"url", property("string", "The full URL to fetch (must start with http:// or https://)")},
              {"focus", property("string", "Optional: what aspect to focus on (e.g. 'main argument', 'pricing', "
                                           "'author')")}},
             {"url"}));
}

// Also stands in for web_search and x_search wherever build_chat_function_tools is used, so its
// text has to make sense for those requests too.
json brave_search_tool() {
  return function_tool("brave_search",
                       "Search the web using Brave Search to get up-to-date information. Use when the user asks about "
                       "current events, recent facts, or live data.",
                       schema({{"query", property("string", "Search query. Be specific and concise.")}}, {"query"}));
}

json brave_answer_tool() {
  return function_tool("brave_answer",
                       "Get a concise AI-grounded answer to a question using Brave Search. Best for factual questions "
                       "that need a direct answer.",
                       schema({{"query", property("string", "The question to answer using web search.")}}, {"query"}));
}

json joplin_search_tool() {
  return function_tool(
      "joplin_search",
      "Search the user's Joplin notes for information. Returns matching notes with titles and body previews. Use "
      "when the user asks about their notes, saved research, or past decisions.",
      schema({{"query", property("string", "Search query (keywords or phrase to look for in notes)")}}, {"query"}));
}

// Title and body are both required; the fallback notebook is mentioned only in the description.
json joplin_save_note_tool() {
  return function_tool(
      "joplin_save_note",
      "Save a new note to Joplin. Use this to record summaries, decisions, research findings, or content the user "
      "wants to preserve.",
      schema({{"title", property("string", "Title of the note")},
              {"body", property("string", "Content of the note in Markdown format")},
              {"notebook", property("string", "Notebook to save the note in (defaults to 'AI Notes')")}},
             {"title", "body"}));
}

// Matches whole names, case included. A builder is unreachable until its name is listed here, and
// a name that matches nothing gives nullopt, which build_chat_tools takes as a skip.
std::optional<json> flat_definition(std::string_view name) {
  // This and the next two tests give provider-side tools, which are a bare type with no name or
  // parameters.
  if (name == "x_search") return json{{"type", "x_search"}};
  if (name == "web_search") return json{{"type", "web_search"}};
  // Two accepted names share one definition, so a list holding both yields two equal entries from
  // build_chat_tools.
  if (name == "code_execution" || name == "code_interpreter") return json{{"type", "code_execution"}};
  if (name == "fetch_page") return fetch_page_tool();
  if (name == "brave_search") return brave_search_tool();
  if (name == "brave_answer") return brave_answer_tool();
  if (name == "joplin_search") return joplin_search_tool();
  if (name == "joplin_save_note") return joplin_save_note_tool();
  if (name == "generate_image") return generate_image_tool();
  if (name == "generate_video") return generate_video_tool();
  if (name == "edit_image") return edit_image_tool();
  if (name == "batch_images") return batch_images_tool();
  if (name == "assemble_video") return assemble_video_tool();
  if (name == "generate_tts_audio") return generate_tts_audio_tool();
  if (name == "list_gallery_items") return list_gallery_items_tool();
  return std::nullopt;
}

// Has to list the same names as the bare-type tests in flat_definition. A provider-side tool added
// only there would be filtered out for multi-agent models.
bool is_provider_side(std::string_view name) {
  return name == "x_search" || name == "web_search" || name == "code_execution" || name == "code_interpreter";
}

// Uses find because operator[] on a const json object requires the key to exist. An absent member
// comes back as an explicit null.
json member_or_null(const json& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() ? json(nullptr) : *found;
}

}  // namespace

std::vector<json> build_chat_tools(const std::vector<std::string>& names) {
  std::vector<json> tools;
  for (const auto& name : names) {
    // The definition is moved out of the optional, which is not used again. Unknown names add
    // nothing, so the result can be shorter than names.
    if (auto definition = flat_definition(name)) tools.push_back(std::move(*definition));
  }
  return tools;
}

std::vector<json> wrap_function_tools(const std::vector<json>& definitions) {
  std::vector<json> wrapped;
  for (const auto& definition : definitions) {
    // The object test must come first, since value throws on a json that is not an object. A
    // missing "type" reads as null and is skipped like any other type; {"type":"web_search"} is
    // dropped here too.
    if (!definition.is_object() || definition.value("type", json()) != "function") continue;
    // All three inner members are written every time, with null for one the flat definition lacks.
    // Other members of the definition are not carried over.
    wrapped.push_back({{"type", "function"},
                       {"function",
                        {{"name", member_or_null(definition, "name")},
                         {"description", member_or_null(definition, "description")},
                         {"parameters", member_or_null(definition, "parameters")}}}});
  }
  return wrapped;
}

// For example, web_search, code_execution, x_search, fetch_page gives brave_search and fetch_page:
// the code tool is dropped, and the second search collapses into the first.
std::vector<json> build_chat_function_tools(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  std::set<std::string> seen;
  for (const auto& name : names) {
    if (name == "code_execution" || name == "code_interpreter") continue;
    // Renaming comes before the duplicate test, so an explicit brave_search and a renamed
    // web_search count as the same name.
    std::string renamed = (name == "x_search" || name == "web_search") ? "brave_search" : name;
    // insert copies the string into seen, which leaves renamed free to be moved into kept. The
    // order of first appearance is preserved, as seen serves only for the lookup.
    if (seen.insert(renamed).second) kept.push_back(std::move(renamed));
  }
  // Unknown names are still in kept at this point and fall away in build_chat_tools.
  return wrap_function_tools(build_chat_tools(kept));
}

// These objects have no "type" member, so wrap_function_tools would skip them.
std::optional<json> media_tool_definition(const std::string& name) {
  if (name == "generate_image") {
    return json{{"name", "generate_image"},
                {"description",
                 "Generate an image using AI. Use when the user asks for visuals, images, art, illustrations, "
                 "diagrams, or photos."},
                {"parameters", schema({{"prompt", property("string", "Detailed description of the image to generate.")},
                                       {"count", property("integer", "Number of images (1-4, default 1)")},
                                       {"aspect_ratio", property("string", "Aspect ratio (e.g. '1:1', '16:9', '9:16')")}},
                                      {"prompt"})}};
  }
  if (name == "generate_video") {
    // Offers no aspect_ratio and states no default duration, unlike the flat generate_video.
    return json{
        {"name", "generate_video"},
        {"description",
         "Generate a short video clip using AI. Use when the user asks for video, animation, or motion content."},
        {"parameters", schema({{"prompt", property("string", "Description of the video to generate.")},
                               {"duration_seconds", property("integer", "Duration in seconds (5-10)")}},
                              {"prompt"})}};
  }
  if (name == "edit_image") {
    return json{{"name", "edit_image"},
                {"description", "Edit an existing image using AI."},
                {"parameters", schema({{"prompt", property("string", "Description of the edit to make.")},
                                       {"image_path", property("string", "Path to the image to edit.")}},
                                      {"prompt"})}};
  }
  return std::nullopt;
}

// The test is a case-sensitive substring search, so "multi-agent" may stand anywhere in the model
// name. For other models the list is returned unchanged, with repeated and unknown names still in
// it.
std::vector<std::string> xai_tool_names(const std::string& model, const std::vector<std::string>& tools) {
  if (model.find("multi-agent") == std::string::npos) return tools;
  std::vector<std::string> names;
  for (const auto& name : tools) {
    // From x_search, generate_image, code_interpreter this keeps x_search and code_interpreter.
    // Names are kept as given; code_interpreter becomes code_execution only in flat_definition.
    if (is_provider_side(name)) names.push_back(name);
  }
  return names;
}

}  // namespace kestrune::commands::chat
