// The streamed request: partial images replace one another; a finishing event's image wins.
#include <algorithm>

#include "common.h"
#include "net/sse.h"
#include "openai_body.h"
#include "tool_image_gen/image_gen.h"

namespace image_gen::openai {
namespace {

struct StreamEvent {
  std::string type;
  std::optional<std::string> b64_json;
  std::optional<std::string> revised_prompt;
};

std::optional<StreamEvent> decode_event(const std::string& payload) {
  const auto value = nlohmann::json::parse(payload, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  const auto type = value.find("type");
  if (type == value.end() || !type->is_string()) return std::nullopt;
  StreamEvent event{type->get<std::string>(), {}, {}};
  for (auto [key, out] : {std::pair{"b64_json", &event.b64_json}, std::pair{"revised_prompt", &event.revised_prompt}}) {
    const auto it = value.find(key);
    if (it == value.end() || it->is_null()) continue;
    if (!it->is_string()) return std::nullopt;
    *out = it->get<std::string>();
  }
  if (const auto index = value.find("partial_image_index"); index != value.end() && !index->is_null()) {
    if (!index->is_number_unsigned() || index->get<std::uint64_t>() > 0xFFFFFFFFULL) return std::nullopt;
  }
  return event;
}

bool finishes(const std::string& type) {
  return type == "image_generation.complete" || type == "response.done" || type == "done";
}

bool streams(ImageGenProvider provider) {
  return provider == ImageGenProvider::OpenAiGptImage1 || provider == ImageGenProvider::OpenAiGptImage1Mini ||
         provider == ImageGenProvider::OpenAiGptImage15;
}

}  // namespace

void PartialImageReader::feed(std::string_view chunk) {
  parser_.feed(chunk);
  drain();
}

void PartialImageReader::finish() {
  parser_.finish();
  drain();
}

void PartialImageReader::drain() {
  while (auto next = parser_.next()) {
    if (next->data == "[DONE]") continue;
    auto event = decode_event(next->data);
    if (!event || !event->b64_json) continue;
    latest_ = *event->b64_json;
    if (event->revised_prompt) revised_ = event->revised_prompt;
    if (finishes(event->type)) {
      final_ = std::move(event->b64_json);
      revised_ = std::move(event->revised_prompt);
    }
  }
}

std::optional<std::string> PartialImageReader::take_image() {
  return final_ ? std::move(final_) : std::move(latest_);
}

BranchResult<ImageGenOutput> generate_streaming(const ImageGenInput& input) {
  const image_gen::detail::Stopwatch clock;
  auto key = image_gen::detail::resolve_key(input.api_key, "OPENAI_API_KEY");
  if (!key) return std::unexpected(key.error());
  if (!streams(input.provider))
    return std::unexpected(BranchFailure{"Streaming is only supported for GPT-Image models", std::nullopt});
  const std::string model = model_name(input.provider);
  const std::string format = input.output_format.value_or("png");

  nlohmann::json body{{"model", model},
                      {"prompt", input.prompt},
                      {"n", 1},
                      {"size", input.size.value_or("auto")},
                      {"quality", input.quality.value_or("auto")},
                      {"background", input.background.value_or("auto")},
                      {"output_format", format},
                      {"stream", true},
                      {"partial_images", std::min<int>(input.partial_images.value_or(0), 3)}};
  detail::add_compression(body, input, format);

  auto stream = image_gen::detail::post_open(detail::images_url(input), {{"Authorization", "Bearer " + *key}},
                                             body.dump(),
                                             {"Failed to send streaming request to OpenAI API", "OpenAI API error"});
  if (!stream) return std::unexpected(stream.error());

  PartialImageReader reader;
  while (true) {
    auto chunk = stream->next_chunk();
    if (!chunk) return std::unexpected(BranchFailure{"Error reading stream chunk", chunk.error().message});
    if (!*chunk) break;
    reader.feed(**chunk);
  }
  reader.finish();
  auto revised = reader.revised_prompt();
  std::optional<std::string> chosen = reader.take_image();
  if (!chosen) return std::unexpected(BranchFailure{"No image received from OpenAI stream", std::nullopt});
  if (auto fault = image_gen::detail::base64_fault(*chosen))
    return std::unexpected(BranchFailure{"OpenAI stream returned invalid base64 image data", fault});
  std::vector<ImageGenImage> images{{std::move(*chosen), format, 0}};
  return image_gen::detail::output(clock, detail::provider_word(model), model, input, std::move(images),
                                   std::move(revised));
}

}  // namespace image_gen::openai
