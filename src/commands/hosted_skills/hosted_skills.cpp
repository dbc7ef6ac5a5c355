#include "commands/hosted_skills/hosted_skills.h"

#include <chrono>
#include <mutex>

#include "base/http_reason.h"
#include "net/error_message.h"
#include "net/http_client.h"
#include "providers/wire_text.h"
#include "trellion/sdk/error.h"
#include "trellion/sdk/request.h"

namespace kestrune::commands::hosted_skills {
namespace {

using nlohmann::json;
using ::trellion::sdk::encode_path_segment;

struct Slot {
  std::mutex mutex;
  std::string base = "https://api.anthropic.com";
};
Slot& slot() {
  static Slot held;
  return held;
}

std::optional<std::string> text_member(const json& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  const auto found = value.find(key);
  if (found == value.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::string skill_url(const std::string& skill_id) { return api_base() + "/v1/skills/" + encode_path_segment(skill_id); }

// A 2xx answer. Its body is read after the status; one cut short is kept apart, so an operation
// that reads no body (a delete) still succeeds and one that decodes it fails at its decoding. The
// key it was asked with stays beside it, to be hidden from any text the body gives.
struct Answer : net::ReadResponse {
  std::string key;
};

// One exchange of the recipe: the key first, a client per call with a time-out, a 2xx status.
std::expected<Answer, std::string> send(const state::AppState& state, std::string method, std::string url,
                                               std::vector<net::FormPart> form = {}) {
  auto key = anthropic_key(state);
  if (!key) return std::unexpected(key.error());
  auto request = provider_request(std::move(method), std::move(url), *key, kSkillsBeta);
  request.form = std::move(form);
  std::optional<net::HttpClient> client;
  try {
    net::ClientOptions options;
    options.timeout = std::chrono::seconds(120);
    client.emplace(std::move(options));
  } catch (const std::exception& e) {
    return std::unexpected(std::string("Skills API request failed: ") + e.what());
  }
  auto read = client->read(std::move(request));
  if (!read) return std::unexpected("Skills API request failed: " + read.error().message);
  Answer answer{std::move(*read), *key};
  // A refusal whose body cannot be read shows an empty one.
  if (answer.status < 200 || answer.status > 299) {
    return std::unexpected(error_text("Skills API error ", answer.status, answer.body, *key));
  }
  return answer;
}

// The answer's JSON; an error object under the 2xx is the road's error, as a refusal would be.
std::expected<json, std::string> parsed(const Answer& response, std::string_view prefix) {
  if (response.unread) return std::unexpected(std::string(prefix) + response.unread->message);
  json body;
  try {
    body = json::parse(response.body);
  } catch (const json::exception& error) {
    return std::unexpected(std::string(prefix) + base::not_understood_text(response.status, response.body));
  }
  if (auto said = net::error_in_answer(response.body, {response.key})) {
    const auto phrase = ::trellion::sdk::reason_phrase(static_cast<std::uint16_t>(response.status));
    return std::unexpected("Skills API error " + std::to_string(response.status) + " " +
                           std::string(phrase.value_or("<unknown status code>")) + ": " + *said);
  }
  return body;
}

template <class Row, class Read>
std::vector<Row> rows_of(const json& reply, std::string_view key, Read read) {
  std::vector<Row> rows;
  if (!reply.is_object()) return rows;
  const auto found = reply.find(key);
  if (found == reply.end() || !found->is_array()) return rows;
  for (const auto& element : *found) rows.push_back(read(element));
  return rows;
}

}  // namespace

std::string api_base() {
  std::lock_guard lock(slot().mutex);
  return slot().base;
}

void set_api_base(std::string base) {
  while (base.ends_with('/')) base.pop_back();
  std::lock_guard lock(slot().mutex);
  slot().base = std::move(base);
}

ProviderSkillRow skill_from_json(const json& value) {
  ProviderSkillRow row;
  row.id = text_member(value, "id").value_or("");
  row.display_title = text_member(value, "display_title").value_or("");
  row.source = text_member(value, "source").value_or("custom");
  row.latest_version = text_member(value, "latest_version");
  return row;
}

ProviderSkillVersionRow version_from_json(const json& value) {
  ProviderSkillVersionRow row;
  row.version = text_member(value, "version").value_or("");
  if (value.is_object()) {
    const auto found = value.find("created_at");
    if (found != value.end() && found->is_number_unsigned()) row.created_at = found->get<std::uint64_t>();
    else if (found != value.end() && found->is_number_integer() && found->get<std::int64_t>() >= 0) {
      row.created_at = static_cast<std::uint64_t>(found->get<std::int64_t>());
    }
  }
  return row;
}

std::expected<std::string, std::string> anthropic_key(const state::AppState& state) {
  auto key = state.anthropic_api_key->get();
  if (!key || key->empty()) return std::unexpected(std::string("Anthropic API key not configured"));
  return std::move(*key);
}

net::Request provider_request(std::string method, std::string url, const std::string& key, std::string_view beta) {
  net::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers = {{"x-api-key", key}, {"anthropic-version", "2023-06-01"}, {"anthropic-beta", std::string(beta)}};
  return request;
}

std::string error_text(std::string_view lead, int status, std::string_view body, std::string_view key) {
  const auto phrase = ::trellion::sdk::reason_phrase(static_cast<std::uint16_t>(status));
  return std::string(lead) + std::to_string(status) + " " + std::string(phrase.value_or("<unknown status code>")) +
         ": " + std::string(providers::utf8_prefix(net::hide_secret(std::string(body), key), 500));
}

std::vector<net::FormPart> upload_form(const std::optional<std::string>& display_title,
                                       const std::vector<SkillFileInput>& files) {
  std::vector<net::FormPart> form;
  if (display_title) form.push_back({"display_title", *display_title, std::nullopt, std::nullopt});
  for (const auto& file : files) {
    form.push_back({"files[]", std::string(file.content.begin(), file.content.end()), file.path,
                    "application/octet-stream"});
  }
  return form;
}

std::expected<std::vector<ProviderSkillRow>, std::string> list_skills(const state::AppState& state,
                                                                      const std::optional<std::string>& source) {
  std::string url = api_base() + "/v1/skills";
  if (source && !source->empty()) url += "?source=" + encode_path_segment(*source);
  auto response = send(state, "GET", std::move(url));
  if (!response) return std::unexpected(response.error());
  auto reply = parsed(*response, "Failed to parse skills list: ");
  if (!reply) return std::unexpected(reply.error());
  return rows_of<ProviderSkillRow>(*reply, "skills", skill_from_json);
}

std::expected<ProviderSkillRow, std::string> get_skill(const state::AppState& state, const std::string& skill_id) {
  auto response = send(state, "GET", skill_url(skill_id));
  if (!response) return std::unexpected(response.error());
  auto reply = parsed(*response, "Failed to parse skill: ");
  if (!reply) return std::unexpected(reply.error());
  return skill_from_json(*reply);
}

std::expected<ProviderSkillRow, std::string> create_skill(const state::AppState& state,
                                                          const std::string& display_title,
                                                          const std::vector<SkillFileInput>& files) {
  auto response = send(state, "POST", api_base() + "/v1/skills", upload_form(display_title, files));
  if (!response) return std::unexpected(response.error());
  auto reply = parsed(*response, "Failed to parse create response: ");
  if (!reply) return std::unexpected(reply.error());
  return skill_from_json(*reply);
}

std::expected<void, std::string> delete_skill(const state::AppState& state, const std::string& skill_id) {
  auto response = send(state, "DELETE", skill_url(skill_id));
  if (!response) return std::unexpected(response.error());
  return {};
}

std::expected<std::vector<ProviderSkillVersionRow>, std::string> list_versions(const state::AppState& state,
                                                                               const std::string& skill_id) {
  auto response = send(state, "GET", skill_url(skill_id) + "/versions");
  if (!response) return std::unexpected(response.error());
  auto reply = parsed(*response, "Failed to parse versions: ");
  if (!reply) return std::unexpected(reply.error());
  return rows_of<ProviderSkillVersionRow>(*reply, "versions", version_from_json);
}

std::expected<ProviderSkillVersionRow, std::string> create_version(const state::AppState& state,
                                                                   const std::string& skill_id,
                                                                   const std::vector<SkillFileInput>& files) {
  auto response = send(state, "POST", skill_url(skill_id) + "/versions", upload_form(std::nullopt, files));
  if (!response) return std::unexpected(response.error());
  auto reply = parsed(*response, "Failed to parse version: ");
  if (!reply) return std::unexpected(reply.error());
  return version_from_json(*reply);
}

std::expected<void, std::string> delete_version(const state::AppState& state, const std::string& skill_id,
                                                const std::string& version) {
  auto response = send(state, "DELETE", skill_url(skill_id) + "/versions/" + encode_path_segment(version));
  if (!response) return std::unexpected(response.error());
  return {};
}

}  // namespace kestrune::commands::hosted_skills
