#include "base/utf8.h"
#include "exchange.h"
#include "tool_text_gen/gemini_body.h"
#include "tool_text_gen/text_gen.h"
#include "tool_text_gen/tool_calls.h"

namespace text_gen {
namespace {

// The location becomes part of the host name: only a region's letters, digits and hyphens.
bool valid_location(std::string_view location) {
  if (location.empty()) return false;
  for (char c : location)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

// A Google Cloud project id: lower-case letters, digits, '-', '.' and ':' (domain-scoped ids),
// starting with a letter or digit; the same rule the gcloud commands apply.
bool valid_project(std::string_view id) {
  if (id.empty() || id.size() > 100) return false;
  const auto lower_or_digit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!lower_or_digit(id.front())) return false;
  for (char c : id)
    if (!lower_or_digit(c) && c != '-' && c != '.' && c != ':') return false;
  return true;
}

std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string with_location(std::string address, const std::string& location) {
  const std::string marker = "{location}";
  if (auto at = address.find(marker); at != std::string::npos) address.replace(at, marker.size(), location);
  return address;
}

}  // namespace

ProviderResult<TextGenResult> call_vertex(const TextGenRequest& request) {
  const std::string model = request.model.value_or(std::string(default_model(TextProvider::Vertex)));
  std::string project;
  if (request.gcp_project_id) project = *request.gcp_project_id;
  else if (auto value = kestrune::base::utf8_env("GCP_PROJECT_ID")) project = *value;
  else return std::unexpected(ProviderFailure{"GCP_PROJECT_ID not set and no gcp_project_id provided", std::nullopt});
  const std::string location = request.gcp_location.value_or("us-central1");
  std::string token;
  if (request.api_key) token = *request.api_key;
  else if (auto access = kestrune::base::utf8_env("GOOGLE_ACCESS_TOKEN")) token = *access;
  else if (auto gemini = kestrune::base::utf8_env("GEMINI_API_KEY")) token = *gemini;
  else
    return std::unexpected(
        ProviderFailure{"No auth token found: set api_key, GOOGLE_ACCESS_TOKEN, or GEMINI_API_KEY", std::nullopt});
  if (!valid_location(location))
    return std::unexpected(ProviderFailure{"Invalid Vertex AI location: " + location, std::nullopt});
  if (!valid_project(project))
    return std::unexpected(ProviderFailure{"Invalid Google Cloud project id: " + project, std::nullopt});

  const std::string url = with_location(endpoints().vertex, location) + "/v1/projects/" + percent_encoded(project) +
                          "/locations/" + location + "/publishers/google/models/" + percent_encoded(model) +
                          ":generateContent";
  auto body = detail::post_json(url, {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}},
                                gemini_body(request),
                                {"Failed to call Vertex AI API", "Failed to parse Vertex AI response", "Vertex AI error"});
  if (!body) return std::unexpected(body.error());
  return gemini_result(*body, model, &tool_calls_from_vertex);
}

}  // namespace text_gen
