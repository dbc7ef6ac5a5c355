#include "base/google_cloud_names.h"
#include "base/utf8.h"
#include "exchange.h"
#include "model_catalogue/catalogue.h"
#include "tool_text_gen/gemini_body.h"
#include "tool_text_gen/text_gen.h"
#include "tool_text_gen/tool_calls.h"

namespace text_gen {
ProviderResult<TextGenResult> call_vertex(const TextGenRequest& request) {
  const std::string model = sent_model(request);
  std::string project;
  if (request.gcp_project_id) project = *request.gcp_project_id;
  else if (auto value = kestrune::base::utf8_env("GCP_PROJECT_ID")) project = *value;
  else return std::unexpected(ProviderFailure{"GCP_PROJECT_ID not set and no gcp_project_id provided", std::nullopt});
  // The user's own location, else the one Vertex AI serves the model from.
  const std::string location = request.gcp_location.value_or(std::string(model_catalogue::vertex_location(model)));
  std::string token;
  if (request.api_key) token = *request.api_key;
  else if (auto access = kestrune::base::utf8_env("GOOGLE_ACCESS_TOKEN")) token = *access;
  else if (auto gemini = kestrune::base::utf8_env("GEMINI_API_KEY")) token = *gemini;
  else
    return std::unexpected(
        ProviderFailure{"No auth token found: set api_key, GOOGLE_ACCESS_TOKEN, or GEMINI_API_KEY", std::nullopt});
  if (!kestrune::base::is_valid_gcp_location(location))
    return std::unexpected(ProviderFailure{"Invalid Vertex AI location: " + location, std::nullopt});
  if (!kestrune::base::is_valid_gcp_project_id(project))
    return std::unexpected(ProviderFailure{"Invalid Google Cloud project id: " + project, std::nullopt});
  if (auto refused = model_catalogue::vertex_location_refusal(model, location))
    return std::unexpected(ProviderFailure{std::move(*refused), std::nullopt});

  const std::string url = kestrune::base::vertex_ai_base(endpoints().vertex, location) + "/v1/projects/" + kestrune::base::percent_encode_component(project) +
                          "/locations/" + location + "/publishers/google/models/" + kestrune::base::percent_encode_component(model) +
                          ":generateContent";
  auto body = detail::post_json(url, {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}},
                                gemini_body(request, model),
                                {"Failed to call Vertex AI API", "Failed to parse Vertex AI response", "Vertex AI error"});
  if (!body) return std::unexpected(body.error());
  return gemini_result(*body, model, &tool_calls_from_vertex);
}

}  // namespace text_gen
