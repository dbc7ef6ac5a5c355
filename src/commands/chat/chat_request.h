/*
 * Carries a chat message in and its answer out as plain structs. Next to each struct a describe
 * function lists its members under the camelCase keys of its record. ChatRequest nests the
 * message, image and settings structs declared before it, while GenerateTextResponse stands alone.
 * Nothing here checks values beyond their types, so role names, formats and model names pass
 * through as free text.
 */
#pragma once
// The chat message the page sends to generate_text, with the conversation so far, and the
// records inside it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "providers/skill_ref.h"
#include "records/records.h"

namespace kestrune::commands::chat {

// One turn of the conversation so far. The role is an unchecked string, not an enum.
struct ChatMessageJs {
  std::string role;
  std::string content;
};
inline auto describe(records::For<ChatMessageJs> r) {
  return r.record("ChatMessageJs", r.required("role", &ChatMessageJs::role),
                  r.required("content", &ChatMessageJs::content));
}

struct ChatImageInput {
  std::string base64_data;
  std::string format;  // the subtype of the image's media type: "png", "jpeg"
};
inline auto describe(records::For<ChatImageInput> r) {
  return r.record("ChatImageInput", r.required("base64Data", &ChatImageInput::base64_data),
                  r.required("format", &ChatImageInput::format));
}

// Every member is optional, so a setting that was never given stays distinct from one given as an
// empty string.
struct ImageSettings {
  std::optional<std::string> aspect_ratio;
  std::optional<std::string> quality;
  std::optional<std::string> style;
  std::optional<std::string> size;
  std::optional<std::string> output_format;
  std::optional<std::string> background;
};
inline auto describe(records::For<ImageSettings> r) {
  using S = ImageSettings;
  return r.record("ImageSettings", r.optional("aspectRatio", &S::aspect_ratio), r.optional("quality", &S::quality),
                  r.optional("style", &S::style), r.optional("size", &S::size),
                  r.optional("outputFormat", &S::output_format), r.optional("background", &S::background));
}

struct VideoSettings {
  // A whole number from 0 to 255, the range of its type.
  std::optional<std::uint8_t> duration;
  std::optional<std::string> aspect_ratio;
  std::optional<std::string> resolution;
  std::optional<std::string> size;
  // Has three states: unset says nothing about audio, while false turns it down explicitly.
  std::optional<bool> generate_audio;
  std::optional<std::string> negative_prompt;
};
inline auto describe(records::For<VideoSettings> r) {
  using S = VideoSettings;
  return r.record("VideoSettings", r.optional("duration", &S::duration), r.optional("aspectRatio", &S::aspect_ratio),
                  r.optional("resolution", &S::resolution), r.optional("size", &S::size),
                  r.optional("generateAudio", &S::generate_audio),
                  r.optional("negativePrompt", &S::negative_prompt));
}

// Only prompt and provider are required by describe. The other members start from the values given
// here, so an initialiser such as 64000 for max_tokens is part of the behaviour and not just
// tidiness.
struct ChatRequest {
  std::string prompt;
  // A free name, unlike the TextProvider enum that choose_chat_branch switches on, so it may name
  // no known provider.
  std::string provider;
  std::optional<std::string> model;
  float temperature = 1.0F;
  std::uint32_t max_tokens = 64000;
  std::optional<std::string> system_prompt;
  std::vector<ChatMessageJs> history;
  std::optional<std::string> template_name;
  // An unset map and an empty one are different states.
  std::optional<std::map<std::string, std::string>> template_params;
  // Compared letter by letter with the names in the routing sets and the tool catalogue. A name
  // the catalogue does not know gives no definition and no error there.
  std::vector<std::string> tools;
  std::optional<std::string> previous_response_id;
  std::vector<ChatImageInput> images;
  // This member, video_model and the two settings members after it are copied by tool_call_for
  // into the base of the chat's tool calls.
  std::optional<std::string> image_model;
  std::optional<std::string> video_model;
  std::optional<ImageSettings> image_settings;
  std::optional<VideoSettings> video_settings;
  std::optional<std::vector<providers::SkillRef>> skills;
  std::optional<std::vector<std::string>> linked_rag_corpus_ids;
};
// The key strings are independent of the member names: renaming a member leaves its key alone, and
// a new member stays out of the record until it is listed here.
inline auto describe(records::For<ChatRequest> r) {
  using C = ChatRequest;
  return r.record("ChatRequest", r.required("prompt", &C::prompt), r.required("provider", &C::provider),
                  r.defaulted("model", &C::model), r.defaulted("temperature", &C::temperature),
                  r.defaulted("maxTokens", &C::max_tokens), r.defaulted("systemPrompt", &C::system_prompt),
                  r.defaulted("history", &C::history), r.defaulted("templateName", &C::template_name),
                  r.defaulted("templateParams", &C::template_params), r.defaulted("tools", &C::tools),
                  r.defaulted("previousResponseId", &C::previous_response_id), r.defaulted("images", &C::images),
                  r.defaulted("imageModel", &C::image_model), r.defaulted("videoModel", &C::video_model),
                  r.defaulted("imageSettings", &C::image_settings),
                  r.defaulted("videoSettings", &C::video_settings), r.defaulted("skills", &C::skills),
                  r.defaulted("linkedRagCorpusIds", &C::linked_rag_corpus_ids));
}

// The chat's answer to one message.
struct GenerateTextResponse {
  std::string content;
  // Both token counts are 32 bits wide and widen without loss into the 64-bit counts that the
  // usage and activity functions take.
  std::uint32_t input_tokens = 0;
  std::uint32_t output_tokens = 0;
  std::string model_used;
  std::optional<std::vector<std::string>> citations;
  std::optional<std::string> response_id;
  double media_cost = 0;
  std::optional<std::vector<std::string>> skill_file_ids;
};
inline auto describe(records::For<GenerateTextResponse> r) {
  using G = GenerateTextResponse;
  // The optional members are not treated alike: citations and responseId go through optional,
  // skillFileIds through omitted.
  return r.record("GenerateTextResponse", r.required("content", &G::content),
                  r.required("inputTokens", &G::input_tokens), r.required("outputTokens", &G::output_tokens),
                  r.required("modelUsed", &G::model_used), r.optional("citations", &G::citations),
                  r.optional("responseId", &G::response_id), r.required("mediaCost", &G::media_cost),
                  r.omitted("skillFileIds", &G::skill_file_ids));
}

}  // namespace kestrune::commands::chat
