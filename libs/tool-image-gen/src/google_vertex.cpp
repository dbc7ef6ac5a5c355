// Imagen on Vertex AI, with a gcloud access token (direct) or the caller's key (proxy).

#include "base/google_cloud_names.h"
#include "base/utf8.h"
#include "common.h"
#include "process/gcloud_token.h"
#include "tool_image_gen/image_gen.h"
#include "tool_image_gen/replies.h"

namespace image_gen::google_vertex {
BranchResult<std::string> gcloud_access_token() {
  using Step = kestrune::process::GcloudTokenFailure::Step;
  const Endpoints settings = endpoints();
  auto token = kestrune::process::gcloud_access_token(settings.gcloud_program, settings.gcloud_timeout);
  if (token) return std::move(*token);
  switch (token.error().step) {
    case Step::Start:
      return std::unexpected(BranchFailure{
          "Failed to execute gcloud command. Make sure gcloud CLI is installed and authenticated.",
          token.error().start_error});
    case Step::Run:
      return std::unexpected(BranchFailure{"gcloud auth failed: " + token.error().why(), std::nullopt});
    case Step::Output:
      break;
  }
  return std::unexpected(BranchFailure{"Failed to parse gcloud output", std::nullopt});
}

BranchResult<ImageGenOutput> generate(const ImageGenInput& input) {
  const image_gen::detail::Stopwatch clock;
  const std::string model = "imagegeneration@006";
  std::string location = "us-central1";
  if (input.location) location = *input.location;
  else if (auto value = kestrune::base::utf8_env("GCP_LOCATION")) location = *value;

  const bool proxy = input.base_url.has_value();
  std::string project = "proxy";
  if (!proxy) {
    if (input.gcp_project_id) project = *input.gcp_project_id;
    else if (auto value = kestrune::base::utf8_env("GCP_PROJECT_ID")) project = *value;
    else
      return std::unexpected(BranchFailure{
          "GCP_PROJECT_ID not set. Provide gcp_project_id in input or set GCP_PROJECT_ID env var.", std::nullopt});
  }
  // Checked before any host or path is built, so the token cannot be aimed at another host.
  if (!kestrune::base::is_valid_gcp_location(location))
    return std::unexpected(BranchFailure{"Invalid Vertex AI location: " + location, std::nullopt});
  if (!kestrune::base::is_valid_gcp_project_id(project))
    return std::unexpected(BranchFailure{"Invalid Google Cloud project id: " + project, std::nullopt});

  const std::string path = "/v1/projects/" + kestrune::base::percent_encode_component(project) + "/locations/" + location +
                           "/publishers/google/models/" + model + ":predict";
  std::string url, credential;
  if (!proxy) {
    auto token = gcloud_access_token();
    if (!token) return std::unexpected(token.error());
    url = kestrune::base::with_gcp_location(endpoints().vertex, location) + path;
    credential = std::move(*token);
  } else {
    if (!input.api_key)
      return std::unexpected(BranchFailure{"API key required for proxy mode. Set api_key in input.", std::nullopt});
    std::string base = *input.base_url;
    while (base.ends_with('/')) base.pop_back();
    url = base + "/vertex" + path;
    credential = *input.api_key;
  }

  const nlohmann::json body{{"instances", nlohmann::json::array({{{"prompt", input.prompt}}})},
                            {"parameters",
                             {{"sampleCount", std::clamp<int>(input.count, 1, 4)},
                              {"addWatermark", true},
                              {"includeRaiReason", true},
                              {"language", "auto"},
                              {"aspectRatio", input.aspect_ratio.value_or("1:1")},
                              {"safetySetting", "block_few"},
                              {"personGeneration", "allow_all"},
                              {"enhancePrompt", false},
                              {"negativePrompt", ""}}}};
  const std::string parse_failed = "Failed to parse Google Vertex AI API response";
  auto text = image_gen::detail::post_json(url, {{"Authorization", "Bearer " + credential}}, body.dump(),
                                           {"Failed to send request to Google Vertex AI API", "Google Vertex AI API error"},
                                           parse_failed);
  if (!text) return std::unexpected(text.error());
  auto images = image_gen::detail::images_from_predictions<VertexResponse>(
      *text, {parse_failed, "Vertex AI returned invalid base64 image data", "No images returned from Google Vertex AI API"});
  if (!images) return std::unexpected(images.error());
  return image_gen::detail::output(clock, "google_vertex", model, input, std::move(*images), std::nullopt);
}

}  // namespace image_gen::google_vertex
