// Veo through Vertex AI: a gcloud token, long-running prediction, fetchPredictOperation polls and
// videos carried inline.
#include <algorithm>

#include "base/google_cloud_names.h"
#include "base/base64.h"
#include "base/utf8.h"
#include "common.h"
#include "model_catalogue/catalogue.h"
#include "records/records.h"
#include "tool_video_gen/replies.h"
#include "process/gcloud_token.h"

namespace video_gen::veo {
namespace {

using detail::ok;

}  // namespace

VideoResult<std::string> gcloud_access_token() {
  using Step = kestrune::process::GcloudTokenFailure::Step;
  const Endpoints settings = endpoints();
  auto token = kestrune::process::gcloud_access_token(settings.gcloud_program, settings.gcloud_timeout);
  if (token) return std::move(*token);
  const auto& failure = token.error();
  if (failure.step == Step::Start)
    return std::unexpected(
        VideoFailure{"Failed to run gcloud. Ensure gcloud CLI is installed and authenticated.", failure.start_error});
  if (failure.step == Step::Run)
    return std::unexpected(VideoFailure{"gcloud auth failed: " + failure.why(), std::nullopt});
  return std::unexpected(VideoFailure{"Failed to parse gcloud output", "not UTF-8"});
}

VideoResult<std::vector<std::string>> decode_vertex_videos(nlohmann::json response) {
  std::vector<std::string> videos;
  if (response.is_object() && response.contains("videos") && response["videos"].is_array()) {
    for (const auto& element : response["videos"]) {
      if (!element.is_object()) continue;
      for (const char* key : {"bytesBase64Encoded", "videoContent"}) {
        if (!element.contains(key) || !element[key].is_string()) continue;
        auto bytes = kestrune::base::base64_decode(element[key].get<std::string>());
        if (!bytes) return std::unexpected(VideoFailure{std::string("Failed to decode ") + key, bytes.error()});
        if (!bytes->empty()) videos.push_back(std::move(*bytes));
        break;
      }
    }
  }
  if (videos.empty()) return std::unexpected(VideoFailure{"No video data found in Vertex response", std::nullopt});
  return videos;
}

VideoResult<VideoGenOutput> generate_vertex(const VideoGenInput& input) {
  const detail::Stopwatch clock;
  const Endpoints settings = endpoints();
  std::string project;
  if (input.gcp_project_id && !input.gcp_project_id->empty()) project = *input.gcp_project_id;
  else if (auto value = kestrune::base::utf8_env("GCP_PROJECT_ID")) project = *value;
  else
    return std::unexpected(VideoFailure{
        "GCP_PROJECT_ID not set. Provide gcp_project_id or set the environment variable.", "variable not set"});
  const std::string model = sent_model(input);
  // The user's own location, else the one Vertex AI serves the model from.
  std::string location(model_catalogue::vertex_location(model));
  if (input.gcp_location) location = *input.gcp_location;
  else if (auto value = kestrune::base::utf8_env("GCP_LOCATION")) location = *value;
  const std::string aspect = input.aspect_ratio.value_or("16:9");
  if (aspect != "16:9" && aspect != "9:16")
    return std::unexpected(
        VideoFailure{"Invalid aspect ratio: " + aspect + ". Veo Vertex only supports 16:9 and 9:16", std::nullopt});
  // Checked before any host or path is built, so the token cannot be aimed at another host.
  if (!kestrune::base::is_valid_gcp_location(location))
    return std::unexpected(VideoFailure{"Invalid Vertex AI location: " + location, std::nullopt});
  if (!kestrune::base::is_valid_gcp_project_id(project))
    return std::unexpected(VideoFailure{"Invalid Google Cloud project id: " + project, std::nullopt});
  // A location that does not serve the model is refused here, not by Google after the token is
  // fetched.
  if (auto refused = model_catalogue::vertex_location_refusal(model, location))
    return std::unexpected(VideoFailure{std::move(*refused), std::nullopt});

  auto token = gcloud_access_token();
  if (!token) return std::unexpected(token.error());

  nlohmann::json parameters{{"aspectRatio", aspect},
                            {"sampleCount", input.sample_count ? std::min<int>(*input.sample_count, 4) : 1},
                            {"durationSeconds", std::to_string(input.duration_seconds)},
                            {"personGeneration", "allow_all"},
                            {"addWatermark", true},
                            {"includeRaiReason", true},
                            {"resolution", input.resolution.value_or("720p")}};
  if (input.generate_audio) parameters["generateAudio"] = true;
  const nlohmann::json body{{"instances", nlohmann::json::array({{{"prompt", input.prompt}}})},
                            {"parameters", parameters}};
  const std::string model_path = kestrune::base::vertex_ai_base(settings.vertex, location) + "/v1/projects/" + kestrune::base::percent_encode_component(project) + "/locations/" + location +
                                 "/publishers/google/models/" + kestrune::base::percent_encode_component(model);
  const kestrune::net::Headers headers{{"Authorization", "Bearer " + *token}, {"Content-Type", "application/json"}};

  kestrune::net::Request submit;
  submit.method = "POST";
  submit.url = model_path + ":predictLongRunning";
  submit.headers = headers;
  submit.body = body.dump();
  auto submitted = detail::send(std::move(submit), "Failed to send request to Veo Vertex API");
  if (!submitted) return std::unexpected(submitted.error());
  if (!ok(submitted->status())) return std::unexpected(detail::refusal("Veo Vertex API error", *submitted, *token));
  auto text = submitted->read_all();
  if (!text) return std::unexpected(VideoFailure{"Failed to parse Veo Vertex response", text.error().message});
  auto answer = kestrune::records::from_text<OperationResponse>(*text);
  if (!answer) return std::unexpected(VideoFailure{"Failed to parse Veo Vertex response", std::move(answer.error())});
  if (!answer->name) return std::unexpected(VideoFailure{"No operation name in Veo Vertex response", std::nullopt});
  const std::string name = std::move(*answer->name);

  auto videos = detail::poll_job(settings.veo_polls, settings.veo_pause,
                                 [&]() -> VideoResult<std::optional<std::vector<std::string>>> {
    kestrune::net::Request poll;
    poll.method = "POST";
    poll.url = model_path + ":fetchPredictOperation";
    poll.headers = headers;
    poll.body = nlohmann::json{{"operationName", name}}.dump();
    auto answered = detail::send(std::move(poll), "Failed to poll Vertex operation");
    if (!answered) return std::unexpected(answered.error());
    if (!ok(answered->status())) return std::unexpected(detail::refusal("Vertex operation poll error", *answered, *token));
    auto body_text = answered->read_all();
    if (!body_text)
      return std::unexpected(VideoFailure{"Failed to parse Vertex operation status", body_text.error().message});
    auto status = kestrune::records::from_text<OperationStatus>(*body_text);
    if (!status) return std::unexpected(VideoFailure{"Failed to parse Vertex operation status", std::move(status.error())});
    if (status->done != true) return std::optional<std::vector<std::string>>{};
    if (status->error) return std::unexpected(VideoFailure{"Vertex operation failed: " + status->error->dump(), std::nullopt});
    if (!status->response)
      return std::unexpected(VideoFailure{"Vertex operation completed but no response data", std::nullopt});
    auto decoded = decode_vertex_videos(std::move(*status->response));
    if (!decoded) return std::unexpected(decoded.error());
    return std::optional<std::vector<std::string>>(std::move(*decoded));
  });
  if (!videos) return std::unexpected(videos.error());
  if (!*videos)
    return std::unexpected(VideoFailure{
        "Vertex operation timed out after " + std::to_string(settings.veo_polls) + " polls", std::nullopt});
  return detail::output(clock, VideoGenProvider::VeoVertex, model, **videos);
}

}  // namespace video_gen::veo
