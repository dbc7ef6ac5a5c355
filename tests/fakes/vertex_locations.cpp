#include "fakes/vertex_locations.h"

#include <regex>
#include <set>
#include <string>
#include <string_view>

#include "base/percent_decoding.h"
#include "fakes/rule_support.h"

namespace kestrune::fakes {
namespace {

using rules::Json;

// The host a request was sent to, without its port.
std::string host_of(const ReceivedRequest& request) {
  std::string host = request.header("Host").value_or("");
  if (const auto colon = host.rfind(':'); colon != std::string::npos && host.find(']') == std::string::npos) {
    host.erase(colon);
  }
  return host;
}

// What Google's front end answers for a host it serves nothing at: its plain 404 page, as
// https://github.com/tensorzero/tensorzero/issues/4306 and https://github.com/pipecat-ai/pipecat/issues/2710
// quote it (its style sheet left out).
Reply no_such_host(const std::string& path) {
  return Reply::text(404,
                     "<!DOCTYPE html>\n<html lang=en>\n  <meta charset=utf-8>\n  <meta name=viewport "
                     "content=\"initial-scale=1, minimum-scale=1, width=device-width\">\n  <title>Error 404 (Not "
                     "Found)!!1</title>\n  <p><b>404.</b> <ins>That\u2019s an error.</ins>\n  <p>The requested URL "
                     "<code>" +
                         path + "</code> was not found on this server.  <ins>That\u2019s all we know.</ins>\n",
                     "text/html; charset=UTF-8");
}

// The Gemini generation a model's name gives ("gemini-3.8-flash" is 3); 0 for other names.
int gemini_generation(const std::string& model) {
  static const std::regex numbered("^gemini-([0-9]{1,3})([.-].*)?$");
  std::smatch found;
  return std::regex_match(model, found, numbered) ? std::stoi(found[1].str()) : 0;
}

// The locations that serve the Gemini models of the third generation on: the global location and
// the multi-regions. Gemini 3.8 Flash lists "global, multi-region" as its supported regions
// (https://docs.cloud.google.com/gemini-enterprise-agent-platform/models/guides/gemini-3-8-flash),
// "Gemini 3.x models: Setting the location to global is required"
// (https://firebase.google.com/docs/ai-logic/locations?api=vertex), and the multi-regions are "us"
// and "eu" (https://docs.cloud.google.com/gemini-enterprise-agent-platform/resources/locations).
// A region answers such a model with the 404 of a model it does not have
// (https://github.com/google-gemini/gemini-cli/issues/19055 for us-central1,
// https://github.com/GoogleCloudPlatform/generative-ai/issues/3004 for us-west1). The Live API's
// models are the exception: "the global location is not supported" for them (the Firebase page).
const std::set<std::string, std::less<>> kGlobalAndMultiRegions = {"global", "us", "eu"};

// The models the global location does not serve: the Live API's ("the global location is not
// supported", the Firebase page), and Veo and Lyria, which the global endpoint's list of models
// (https://docs.cloud.google.com/vertex-ai/generative-ai/docs/learn/locations, "Supported
// models") does not name, and whose pages call them at "https://LOCATION-aiplatform.googleapis.com"
// (https://cloud.google.com/vertex-ai/generative-ai/docs/model-reference/veo-video-generation,
// https://cloud.google.com/vertex-ai/generative-ai/docs/model-reference/lyria-music-generation).
bool regional_only(const std::string& model) {
  return model.find("-live") != std::string::npos || model.starts_with("veo-") || model.starts_with("lyria-");
}

}  // namespace

// "API requests referencing a retired model ID typically returns a 404 error"
// (https://docs.cloud.google.com/gemini-enterprise-agent-platform/models/model-versions), with the
// message https://github.com/firebase/genkit/issues/4688 quotes, naming the whole resource; a model
// asked where it is not served gets the same (https://github.com/BerriAI/litellm/issues/18781).
Reply vertex_model_not_found(const std::string& resource) {
  const Json error = {{"code", 404},
                      {"message", "Publisher Model `" + resource +
                                      "` was not found or your project does not have access to it. Please ensure you "
                                      "are using a valid model version. For more information, see: "
                                      "https://cloud.google.com/vertex-ai/generative-ai/docs/learn/model-versions"},
                      {"status", "NOT_FOUND"}};
  return Reply::json(404, Json{{"error", error}}.dump(2));
}

std::optional<Reply> vertex_location_refusal(const ReceivedRequest& request) {
  // A region's host is "<region>-aiplatform.googleapis.com"; the global location's is
  // "aiplatform.googleapis.com", its name in the path alone
  // (https://docs.cloud.google.com/vertex-ai/generative-ai/docs/learn/locations, "Use the global
  // endpoint"). "global-aiplatform…" is no host of Vertex AI's: Google's front end answers it with
  // its 404 page (https://github.com/sigoden/aichat/issues/1353,
  // https://github.com/router-for-me/CLIProxyAPI/issues/1395).
  const std::string host = host_of(request);
  if (host.substr(0, host.find('.')) == "global-aiplatform") return no_such_host(request.path);

  static const std::regex resource("/(projects/([^/]+)/locations/([^/]+)/publishers/google/models/([^/:]+))(:[^/]*)?$");
  std::smatch found;
  if (!std::regex_search(request.path, found, resource)) return std::nullopt;
  const std::string location = found[3].str();
  const std::string model = base::percent_decode(found[4].str());
  const bool live = model.find("-live") != std::string::npos;
  if (gemini_generation(model) >= 3 && !live && !kGlobalAndMultiRegions.contains(location)) {
    return vertex_model_not_found(base::percent_decode(found[1].str()));
  }
  if (location == "global" && regional_only(model)) return vertex_model_not_found(base::percent_decode(found[1].str()));
  return std::nullopt;
}

}  // namespace kestrune::fakes
