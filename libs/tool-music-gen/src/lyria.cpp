// Lyria 2: one Vertex AI prediction answered with whole clips.
#include <array>
#include <cstdio>
#include <random>

#include "base/google_cloud_names.h"
#include "base/uuid.h"
#include "base/base64.h"
#include "base/utf8.h"
#include "model_catalogue/catalogue.h"
#include "net/error_message.h"
#include "net/http_client.h"
#include "process/gcloud_token.h"
#include "records/records.h"
#include "tool_music_gen/music_gen.h"
#include "trellion/sdk/error.h"

namespace music_gen {

}  // namespace music_gen

namespace music_gen::lyria {

std::string model_id() {
  return std::string(model_catalogue::pick(model_catalogue::Provider::vertex, model_catalogue::Role::music));
}

namespace {

using tool_error::ToolError;

// The token, or the inner cause of the one gcloud failure message.
std::expected<std::string, std::string> access_token() {
  using Step = kestrune::process::GcloudTokenFailure::Step;
  const Endpoints settings = endpoints();
  auto token = kestrune::process::gcloud_access_token(settings.gcloud_program, settings.gcloud_timeout);
  if (!token && token.error().step == Step::Start)
    return std::unexpected("Failed to run 'gcloud auth print-access-token'. Is gcloud CLI installed?");
  if (!token && token.error().step == Step::Run)
    return std::unexpected("gcloud auth print-access-token failed (" + token.error().ending + "): " +
                           std::string(kestrune::base::trim_whitespace(token.error().error_output)));
  if (!token) return std::unexpected("gcloud output is not valid UTF-8");
  if (token->empty()) return std::unexpected("gcloud returned an empty access token. Ensure you are authenticated.");
  return std::move(*token);
}

}  // namespace

nlohmann::ordered_json build_request(const MusicGenInput& input, unsigned sample_count) {
  nlohmann::ordered_json instance;
  instance["prompt"] = input.prompt;
  if (input.negative_prompt && !input.negative_prompt->empty()) instance["negative_prompt"] = *input.negative_prompt;
  if (input.seed) instance["seed"] = *input.seed;
  nlohmann::ordered_json body;
  body["instances"] = nlohmann::ordered_json::array({instance});
  body["parameters"] = {{"sample_count", sample_count}};
  return body;
}

MusicResult<std::vector<MusicGenClip>> decode_predictions(std::vector<LyriaPrediction> predictions) {
  std::vector<MusicGenClip> clips;
  for (std::uint32_t i = 0; i < predictions.size(); ++i) {
    auto& prediction = predictions[i];
    auto& text = prediction.bytes_base64_encoded ? prediction.bytes_base64_encoded : prediction.audio_content;
    if (!text)
      return std::unexpected(MusicFailure{
          "Prediction " + std::to_string(i) + " missing both bytesBase64Encoded and audioContent fields", std::nullopt});
    auto bytes = kestrune::base::base64_decode(*text);
    if (!bytes)
      return std::unexpected(
          MusicFailure{"Prediction " + std::to_string(i) + " contains invalid base64 audio data", bytes.error()});
    clips.push_back({std::move(*text), "wav", bytes->size(), i});
  }
  return clips;
}

tool_error::ToolResult<MusicGenOutput> generate(const MusicGenInput& input) {
  const auto start = std::chrono::steady_clock::now();
  const auto fail = [](std::string message) { return std::unexpected(ToolError::execution_failed(std::move(message))); };
  std::string project;
  if (input.gcp_project_id) project = *input.gcp_project_id;
  else if (auto value = kestrune::base::utf8_env("GCP_PROJECT_ID")) project = *value;
  else return fail("GCP_PROJECT_ID not set. Provide gcp_project_id in input or set GCP_PROJECT_ID env var.");
  // The user's own location, else the one Vertex AI serves the model from.
  const std::string location =
      kestrune::base::utf8_env("GCP_LOCATION").value_or(std::string(model_catalogue::vertex_location(model_id())));
  // Checked before any host or path is built, so the token cannot be aimed at another host.
  if (!kestrune::base::is_valid_gcp_location(location)) return fail("Invalid Vertex AI location: " + location);
  if (!kestrune::base::is_valid_gcp_project_id(project)) return fail("Invalid Google Cloud project id: " + project);
  // A location that does not serve the model is refused here, not by Google after the token is
  // fetched.
  if (auto refused = model_catalogue::vertex_location_refusal(model_id(), location)) return fail(std::move(*refused));
  auto token = access_token();
  if (!token) return fail("Failed to obtain gcloud access token. Ensure gcloud CLI is installed and authenticated.");

  const Endpoints settings = endpoints();
  const std::string host = kestrune::base::vertex_ai_base(settings.vertex, location);
  const unsigned samples = std::clamp<unsigned>(input.sample_count.value_or(1), 1, 4);
  kestrune::net::ClientOptions options;
  options.timeout = settings.total_timeout;
  options.idle_timeout = settings.idle_timeout;
  kestrune::net::Request request;
  request.method = "POST";
  request.url = host + "/v1/projects/" + project + "/locations/" + location +
                "/publishers/google/models/" + model_id() + ":predict";
  request.headers = {{"Authorization", "Bearer " + *token}, {"Content-Type", "application/json"}};
  request.body = build_request(input, samples).dump();
  auto opened = kestrune::net::HttpClient(options).open(std::move(request));
  if (!opened) return fail("Failed to send request to Vertex AI");
  auto body = opened->read_all();
  if (opened->status() < 200 || opened->status() > 299) {
    const auto phrase = trellion::sdk::reason_phrase(static_cast<std::uint16_t>(opened->status()));
    return fail("Vertex AI API error (" + std::to_string(opened->status()) + " " +
                std::string(phrase.value_or("<unknown status code>")) + "): " + (body ? kestrune::net::hide_secret(*body, *token) : "Unknown error"));
  }
  if (!body) return fail("Failed to parse Vertex AI response JSON");
  auto answer = kestrune::records::from_text<VertexPredictResponse>(*body);
  if (!answer) return fail("Failed to parse Vertex AI response JSON");
  auto clips = decode_predictions(std::move(answer->predictions));
  if (!clips) return fail("Failed to extract audio data from Vertex AI response");
  if (clips->empty()) return fail("No audio clips returned from Vertex AI Lyria 2 API");
  MusicGenOutput output;
  output.id = kestrune::base::uuid_v4_text();
  output.provider = "lyria";
  output.model = model_id();
  output.clips = std::move(*clips);
  output.processing_time_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  return output;
}

}  // namespace music_gen::lyria
