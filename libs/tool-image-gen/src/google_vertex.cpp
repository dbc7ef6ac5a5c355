// Gemini image models on Vertex AI's generateContent, with a gcloud access token (direct) or the
// caller's key (proxy). Imagen's predict call there was shut down with Gemini image models named in
// its place (https://firebase.google.com/docs/ai-logic/imagen-models-migration).

#include "base/google_cloud_names.h"
#include "base/utf8.h"
#include "common.h"
#include "model_catalogue/catalogue.h"
#include "process/gcloud_token.h"
#include "tool_image_gen/image_gen.h"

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
  const std::string model = sent_model(input);
  // The user's own location, else the one Vertex AI serves the model from.
  std::string location(model_catalogue::vertex_location(model));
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
  // A location that does not serve the model is refused here, not by Google after the token is
  // fetched; the proxy hands the same location on to Vertex AI.
  if (auto refused = model_catalogue::vertex_location_refusal(model, location))
    return std::unexpected(BranchFailure{std::move(*refused), std::nullopt});

  const std::string path = "/v1/projects/" + kestrune::base::percent_encode_component(project) + "/locations/" + location +
                           "/publishers/google/models/" + kestrune::base::percent_encode_component(model) + ":generateContent";
  std::string url, credential;
  if (!proxy) {
    auto token = gcloud_access_token();
    if (!token) return std::unexpected(token.error());
    url = kestrune::base::vertex_ai_base(endpoints().vertex, location) + path;
    credential = std::move(*token);
  } else {
    if (!input.api_key)
      return std::unexpected(BranchFailure{"API key required for proxy mode. Set api_key in input.", std::nullopt});
    std::string base = *input.base_url;
    while (base.ends_with('/')) base.pop_back();
    url = base + "/vertex" + path;
    credential = *input.api_key;
  }

  return image_gen::detail::generate_content(
      input, model, url, {{"Authorization", "Bearer " + credential}},
      {{"Failed to send request to Google Vertex AI API", "Google Vertex AI API error"},
       "Vertex AI returned invalid base64 image data",
       "No images returned from Google Vertex AI API"},
      "google_vertex");
}

}  // namespace image_gen::google_vertex
