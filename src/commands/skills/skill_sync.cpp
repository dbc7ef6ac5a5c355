#include "commands/skills/skill_sync.h"

#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>

#include "base/answer_object.h"
#include "base/logger.h"
#include "commands/collections/collections.h"
#include "commands/collections/direct_road.h"
#include "net/api_origin.h"
#include "net/http_reason.h"
#include "state/accessors.h"
#include "trellion/sdk/request.h"

namespace kestrune::commands::skills {
namespace {

using nlohmann::json;
using ::trellion::sdk::encode_path_segment;

net::Request authorized(std::string method, std::string url, const std::string& key) {
  net::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers.push_back({"Authorization", "Bearer " + key});
  return request;
}

std::string status_line(int status) {
  return "HTTP " + std::to_string(status) + " " +
         std::string(net::reason_phrase(status).value_or("<unknown status code>"));
}

// One step's exchange: a transport failure or a refusing status ends the run with the step's
// lead-in; otherwise the body is read as a JSON object, or fails with the parse lead-in.
std::expected<json, std::string> exchange(const net::HttpClient& client, net::Request request, std::string_view lead,
                                          std::string_view parse_lead) {
  auto response = client.open(std::move(request));
  if (!response) return std::unexpected(std::string(lead) + response.error().message);
  if (response->status() < 200 || response->status() > 299) {
    return std::unexpected(std::string(lead) + status_line(response->status()));
  }
  // A body that cannot be read is as unusable as one that is not JSON.
  auto body = response->read_all();
  if (!body) return std::unexpected(std::string(parse_lead) + body.error().message);
  // Every step answers an object: JSON of another shape ("[]", "null") says nothing of the
  // library's collection, and a list taken for an empty one would make a second library.
  auto answer = base::answer_object(response->status(), *body);
  if (!answer) return std::unexpected(std::string(parse_lead) + answer.error());
  return std::move(*answer);
}

std::optional<std::string> text_member(const json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The first entry named as the library's collection decides: its text id, or none.
std::optional<std::string> library_collection_id(const json& listed) {
  if (!listed.is_object()) return std::nullopt;
  const auto collections = listed.find("collections");
  if (collections == listed.end() || !collections->is_array()) return std::nullopt;
  for (const auto& entry : *collections) {
    if (text_member(entry, "name") == kSkillsCollection) return text_member(entry, "id");
  }
  return std::nullopt;
}

}  // namespace

std::string skills_markdown(const std::vector<Skill>& skills) {
  std::string out = "# Agent Skills Library\n\n";
  for (const auto& skill : skills) {
    std::string tags;
    for (const auto& tag : skill.tags) tags += (tags.empty() ? "" : ", ") + tag;
    out += "## " + skill.name + "\n\n" + skill.description + "\n\n**Tags:** " + tags + "\n\n**Example:** " +
           skill.example_prompt + "\n\n";
    if (skill.system_prompt_snippet) {
      out += "**System prompt snippet:**\n```\n" + *skill.system_prompt_snippet + "\n```\n\n";
    }
    out += "---\n\n";
  }
  return out;
}

net::Request skills_upload_request(const std::vector<Skill>& skills, const std::string& key) {
  // The API origin, whether or not the setting already ends in "/v1".
  auto upload = authorized("POST", net::api_origin(collections::endpoints().xai) + "/v1/files", key);
  upload.form.push_back({"purpose", "assistants", std::nullopt, std::nullopt});
  upload.form.push_back({"file", skills_markdown(skills), std::string(kSkillsDocument),
                         std::string(collections::upload_mime_type(kSkillsDocument))});
  return upload;
}

std::expected<std::string, std::string> sync_skills(const std::vector<Skill>& skills, const state::AppState& state) {
  if (skills.empty()) return std::unexpected(std::string("No skills to sync"));
  // Only the user's own xAI pair: the maker's key of managed mode does not reach these services.
  const auto pair = state::xai_or_trellion_credentials(state);
  const auto direct = state::xai_credentials(state);
  if (!pair || !direct || *pair != *direct) return std::unexpected(std::string("API key not configured"));
  const std::string& key = direct->api_key;

  auto http = collections::build_http_client();  // with a whole-request time-out
  if (!http) return std::unexpected(http.error());
  const auto addresses = collections::endpoints();
  const std::string management = addresses.management;

  auto listed = exchange(*http, authorized("GET", management + "/collections", key), "Failed to list collections: ",
                         "Failed to parse collections list: ");
  if (!listed) return std::unexpected(listed.error());
  auto collection_id = library_collection_id(*listed);
  if (!collection_id) {
    auto create = authorized("POST", management + "/collections", key);
    create.headers.push_back({"Content-Type", "application/json"});
    create.body = json{{"name", kSkillsCollection}, {"description", kSkillsCollectionDescription}}.dump();
    auto created =
        exchange(*http, std::move(create), "Failed to create collection: ", "Failed to parse create response: ");
    if (!created) return std::unexpected(created.error());
    collection_id = text_member(*created, "id");
    if (!collection_id) return std::unexpected(std::string("No collection ID in create response"));
  }

  auto uploaded =
      exchange(*http, skills_upload_request(skills, key), "Failed to upload skills file: ", "Failed to parse upload response: ");
  if (!uploaded) return std::unexpected(uploaded.error());
  const auto file_id = text_member(*uploaded, "id");
  if (!file_id) return std::unexpected(std::string("No file ID in upload response"));

  const std::string documents = management + "/collections/" + encode_path_segment(*collection_id) + "/documents";
  // The answer's body is not read.
  auto added = http->open(authorized("POST", documents + "/" + encode_path_segment(*file_id), key));
  if (!added) return std::unexpected("Failed to add file to collection: " + added.error().message);
  if (added->status() < 200 || added->status() > 299) {
    return std::unexpected("Failed to add file to collection: " + status_line(added->status()));
  }

  // Older copies go, so that runs do not stack documents; the new one is in, so a failure
  // here is only logged.
  auto older = http->send(authorized("GET", documents + "?page_size=200", key));
  if (!older || older->status < 200 || older->status > 299) {
    base::logger_for("kestrune_lib::commands::skills")
        ->warn("Could not list the skills collection's documents: {}",
               older ? status_line(older->status) : older.error().message);
    return *collection_id;
  }
  json body;
  try {
    body = json::parse(older->body);
  } catch (const json::exception&) {
    return *collection_id;
  }
  for (const auto& document : collections::map_collection_documents(collections::document_elements(body))) {
    if (document.name != kSkillsDocument || document.file_id.empty() || document.file_id == *file_id) continue;
    auto removed = http->open(authorized("DELETE", documents + "/" + encode_path_segment(document.file_id), key));
    if (!removed || removed->status() < 200 || removed->status() > 299) {
      base::logger_for("kestrune_lib::commands::skills")
          ->warn("Could not remove an older skills document {}: {}", document.file_id,
                 removed ? status_line(removed->status()) : removed.error().message);
    }
  }
  return *collection_id;
}

}  // namespace kestrune::commands::skills
