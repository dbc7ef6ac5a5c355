#include <charconv>

#include "base/base64.h"
#include "model_catalogue/catalogue.h"
#include "net/error_message.h"
#include "net/http_client.h"
#include "runtime/cell.h"
#include "tool_stt/stt.h"
#include "trellion/sdk/error.h"

namespace stt {
namespace {

using tool_error::ToolError;

kestrune::runtime::Cell<std::string>& base_url() {
  static kestrune::runtime::Cell<std::string> value{"https://api.openai.com"};
  return value;
}

std::string shortest(float value) {
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

// A form with timings asked of no model, or of the one that gives them: it goes to that model
// while OpenAI serves it, as the default model refuses those forms.
bool asks_timed_model(const SttInput& input) {
  namespace mc = model_catalogue;
  if (!timed_format(input.response_format)) return false;
  if (input.model.empty()) return true;
  const mc::Model* named = mc::find(mc::Provider::openai, input.model);
  return named != nullptr && mc::serves(named->uses, mc::Use::timed_stt);
}

std::string day_of(const SttInput& input) { return input.today ? *input.today : model_catalogue::today_utc(); }

// The model speech to text has always sent when none is named. It goes out while OpenAI serves it
// and, from its shutdown day, as the replacement OpenAI names.
constexpr std::string_view kDefaultModel = "whisper-1";

}  // namespace

std::string default_base_url() { return base_url().get(); }

std::string sent_model(const SttInput& input) {
  namespace mc = model_catalogue;
  const std::string day = day_of(input);
  if (asks_timed_model(input)) {
    if (auto timed = timed_model(day)) return *timed;
  }
  if (input.model.empty()) return mc::current_id(mc::Provider::openai, kDefaultModel, day);
  return mc::current_id(mc::Provider::openai, input.model, day);
}

void set_default_base_url(std::string url) { base_url().set(std::move(url)); }

bool timed_format(std::string_view format) { return format == "srt" || format == "verbose_json" || format == "vtt"; }

std::optional<std::string> timed_model(std::string_view day) {
  namespace mc = model_catalogue;
  for (const mc::Model& model : mc::models(mc::Provider::openai)) {
    if (mc::serves(model.uses, mc::Use::timed_stt) && mc::state(model, day) != mc::State::retired)
      return std::string(model.id);
  }
  return std::nullopt;
}

std::optional<std::string> timed_model_gone(std::string_view day) {
  namespace mc = model_catalogue;
  if (timed_model(day)) return std::nullopt;
  for (const mc::Model& model : mc::models(mc::Provider::openai)) {
    if (!mc::serves(model.uses, mc::Use::timed_stt)) continue;
    return "OpenAI shut down " + std::string(model.id) +
           ", its one transcription model that answered with timings, on " + std::string(model.shutdown);
  }
  return std::string("OpenAI has no transcription model that answers with timings");
}

tool_error::ToolResult<SttOutput> SttTool::execute(const SttInput& input) {
  if (auto checked = validate_response_format(input.response_format); !checked) return std::unexpected(checked.error());
  auto key = resolve_api_key(input.api_key);
  if (!key) return std::unexpected(key.error());
  if (input.temperature && (*input.temperature < 0.0F || *input.temperature > 1.0F))
    return std::unexpected(
        ToolError::invalid_input("Temperature must be between 0.0 and 1.0, got " + shortest(*input.temperature)));
  auto audio = kestrune::base::base64_decode(input.audio);
  if (!audio) return std::unexpected(ToolError::invalid_input("Invalid base64 audio data: " + audio.error()));
  if (audio->empty()) return std::unexpected(ToolError::invalid_input("Decoded audio data is empty"));

  // From the day no model gives the forms with timings, they are refused here, nothing sent.
  if (asks_timed_model(input)) {
    if (auto gone = timed_model_gone(day_of(input))) {
      return std::unexpected(ToolError::execution_failed("The " + input.response_format +
                                                         " form is no longer offered: " + *gone +
                                                         ". Nothing was sent. Choose json or text."));
    }
  }
  const std::string model = sent_model(input);

  kestrune::net::Request request;
  request.method = "POST";
  request.url = input.base_url.value_or(default_base_url()) + "/v1/audio/transcriptions";
  request.headers.push_back({"Authorization", "Bearer " + *key});
  request.form.push_back({"file", std::move(*audio), input.filename, std::string(audio_mime_type(input.filename))});
  request.form.push_back({"model", model, std::nullopt, std::nullopt});
  request.form.push_back({"response_format", input.response_format, std::nullopt, std::nullopt});
  if (input.language) request.form.push_back({"language", *input.language, std::nullopt, std::nullopt});
  if (input.temperature) request.form.push_back({"temperature", shortest(*input.temperature), std::nullopt, std::nullopt});

  // An idle and a total bound, so a stalled upload cannot hold the call for ever.
  kestrune::net::ClientOptions options;
  options.timeout = std::chrono::minutes(10);
  options.idle_timeout = std::chrono::minutes(2);
  auto opened = kestrune::net::HttpClient(options).open(std::move(request));
  if (!opened) return std::unexpected(ToolError::network("Whisper API request failed: " + opened.error().message));
  // The body is read as its own step, before the status is looked at.
  auto body = opened->read_all();
  if (!body) return std::unexpected(ToolError::network("Failed to read Whisper response body: " + body.error().message));
  const int status = opened->status();
  if (status < 200 || status > 299) {
    const auto phrase = trellion::sdk::reason_phrase(static_cast<std::uint16_t>(status));
    return std::unexpected(ToolError::execution_failed("Whisper API returned " + std::to_string(status) + " " +
                                                       std::string(phrase.value_or("<unknown status code>")) + ": " +
                                                       kestrune::net::hide_secret(*body, *key)));
  }
  auto text = parse_response(*body, input.response_format, status);
  if (!text) return std::unexpected(text.error());
  return SttOutput{std::move(*text), input.response_format, model};
}

}  // namespace stt
