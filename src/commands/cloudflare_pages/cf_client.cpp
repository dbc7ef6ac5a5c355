/*
 * Calls the Cloudflare Pages API for projects and deployments and turns each answer into records
 * or an error text. A call builds its path, `CfClient` adds base, account and bearer header,
 * `cf_exchange` sends the request, `check_response` unwraps the JSON envelope, and the record
 * readers take its "result". `delete_project` leaves this route and goes by the status alone.
 * `credentials` builds the client from the stored settings, and the client passes its token to the
 * error builders so that it is masked in their texts.
 */
#include "commands/cloudflare_pages/cf_client.h"

#include <cstdlib>
#include <optional>

#include "base/http_reason.h"
#include "net/error_message.h"
#include "state/app_state.h"
#include "trellion/sdk/error.h"
#include "trellion/sdk/request.h"

namespace kestrune::commands::cloudflare_pages {
namespace {

using ::trellion::sdk::encode_path_segment;

// Cloudflare sets no limit of its own; a stalled exchange must still end. Uploads of large
// batches take long, so the whole exchange gets minutes and a silent one a minute.
net::ClientOptions pages_client_options() {
  return net::ClientOptions{.timeout = std::chrono::minutes(10), .idle_timeout = std::chrono::seconds(60)};
}

// A missing slot and a slot without text give the same nothing, which `credentials` reports as not
// configured.
std::optional<std::string> slot_text(const runtime::TextSlot& slot) { return slot ? slot->get() : std::nullopt; }

// `send_failure` goes only before errors of the exchange itself, as in "CF list projects: ..." for
// a failed connection. An answer that was refused gets its text from `check` and does not carry
// this prefix.
std::expected<nlohmann::json, std::string> send_checked(const CfClient& client, net::Request request,
                                                        std::string_view send_failure) {
  auto response = cf_exchange(client, client.auth(std::move(request)));
  if (!response) return std::unexpected(std::string(send_failure) + response.error().message);
  return client.check(*response);
}

// The "message" texts of an answer's "errors" array joined with "; ", or nothing when the body
// has no such array.
std::optional<std::string> error_messages(const nlohmann::json& body) {
  // For a body that is no object the iterator is just a placeholder; the object test is repeated
  // first below so that it is never dereferenced.
  const auto errors = body.is_object() ? body.find("errors") : body.end();
  if (!body.is_object() || errors == body.end() || !errors->is_array()) return std::nullopt;
  std::string message;
  bool first = true;
  for (const auto& error : *errors) {
    // Entries without a text message are skipped: messages "a" and "b" with an entry holding only
    // a code between them give "a; b". An array with no usable entry gives empty text, which is
    // distinct from nothing.
    if (!error.is_object()) continue;
    const auto text = error.find("message");
    if (text == error.end() || !text->is_string()) continue;
    if (!first) message += "; ";
    message += text->get<std::string>();
    first = false;
  }
  return message;
}

// A 2xx whose body says it failed: Cloudflare's envelope carries "success": false and its errors
// then, whatever the status.
bool says_it_failed(const nlohmann::json& body) {
  if (!body.is_object()) return false;
  const auto success = body.find("success");
  // Only a literal boolean false counts. A missing "success", a null or the text "false" does not
  // make the answer a failure here.
  return success != body.end() && success->is_boolean() && !success->get<bool>();
}

// A missing "result" comes back as JSON null, so callers test the kind of what they get instead of
// handling a separate error.
nlohmann::json result_of(const nlohmann::json& body) {
  if (!body.is_object()) return nullptr;
  const auto found = body.find("result");
  return found == body.end() ? nlohmann::json() : *found;
}

}  // namespace

std::string api_base() {
  // A variable that is set but empty counts as unset. It is read on each call, so a change affects
  // clients made afterwards and not existing ones.
  if (const char* base = std::getenv("KESTRUNE_CLOUDFLARE_BASE_URL"); base && *base) return base;
  return std::string(kCloudflareApiBase);
}

// Both leading parameters are strings, so swapping them would still compile. The initializers
// follow the order of the members, which starts with the account id, unlike the parameters.
CfClient::CfClient(std::string api_token, std::string account_id, std::string api_base)
    : account_id_(std::move(account_id)),
      api_token_(std::move(api_token)),
      api_base_(std::move(api_base)),
      http_(pages_client_options()) {}

// The account id is the user's own text: encoded, it can only ever be one segment of the address.
std::string CfClient::url(std::string_view path) const {
  // `path` is appended as it stands: it comes without a leading slash, and names or ids in it must
  // already be encoded.
  return api_base_ + "/accounts/" + encode_path_segment(account_id_) + "/" + std::string(path);
}

// Adds no slash, unlike `url`, so `path` must bring its own.
std::string CfClient::api_url(std::string_view path) const { return api_base_ + std::string(path); }

net::Request CfClient::auth(net::Request request) const { return auth(std::move(request), api_token_); }

std::expected<nlohmann::json, std::string> CfClient::check(const net::Response& response,
                                                           std::string_view token) const {
  return check_response(response, {api_token_, token});
}

std::string CfClient::refusal(const net::Response& response, std::string_view token) const {
  return refusal_text(response, {api_token_, token});
}

net::Request CfClient::auth(net::Request request, std::string_view token) const {
  // Any authorization header already present is removed first, so the request leaves with exactly
  // one, even when it passes through here twice with different tokens.
  std::erase_if(request.headers, [](const net::Header& h) { return net::find_header({h}, "Authorization"); });
  request.headers.push_back({"Authorization", "Bearer " + std::string(token)});
  return request;
}

// Checks only that both values are stored; nothing is sent, so a token Cloudflare rejects shows up
// with the first call.
std::expected<CfClient, std::string> credentials(state::AppState& state) {
  auto token = slot_text(state.cloudflare_api_token);
  if (!token) return std::unexpected(std::string("Cloudflare API token not configured. Add it in Settings."));
  auto account = slot_text(state.cloudflare_account_id);
  if (!account) return std::unexpected(std::string("Cloudflare Account ID not configured. Add it in Settings."));
  return CfClient(std::move(*token), std::move(*account), api_base());
}

std::string status_text(int status) {
  // The range is tested before the narrowing cast, which would otherwise wrap: 65936 would become
  // 400 and be given the phrase of a bad request.
  const auto phrase = status >= 0 && status <= 0xffff
                          ? ::trellion::sdk::reason_phrase(static_cast<std::uint16_t>(status))
                          : std::nullopt;
  return std::to_string(status) + " " + std::string(phrase.value_or("<unknown status code>"));
}

// Has no leading slash, because `url` puts one in front of the path.
std::string project_path(std::string_view name) { return "pages/projects/" + encode_path_segment(name); }

std::expected<net::Response, net::Error> cf_exchange(const CfClient& client, net::Request request) {
  auto opened = client.http().open(std::move(request));
  if (!opened) return std::unexpected(opened.error());
  auto body = opened->read_all();
  // A failed read keeps the status and headers. `delete_project` can therefore still go by the
  // status, while the JSON calls fail when they parse the empty text.
  return net::Response{opened->status(), opened->headers(), body ? std::move(*body) : std::string()};
}

std::expected<nlohmann::json, std::string> check_response(const net::Response& response,
                                                          std::initializer_list<std::string_view> secrets) {
  // The last argument turns off exceptions, so bad JSON is a discarded value to test for. This
  // comes before the status: a 502 with an HTML page is reported as a parse error.
  auto body = nlohmann::json::parse(response.body, nullptr, false);
  if (body.is_discarded()) return std::unexpected(std::string("CF response parse error: error decoding response body"));
  if (response.status >= 200 && response.status <= 299 && !says_it_failed(body)) {
    // Every answer is an envelope object: anything else holds no result, not an empty one.
    if (!body.is_object())
      return std::unexpected("CF response parse error: " + base::not_understood_text(response.status, response.body));
    return body;
  }
  // A 403 with the message "denied" reads "Cloudflare API error (403 Forbidden): denied". Without
  // an "errors" array the status text takes the place of the message and appears twice.
  const std::string message = net::shown_said(error_messages(body).value_or(status_text(response.status)), secrets);
  return std::unexpected("Cloudflare API error (" + status_text(response.status) + "): " + message);
}

std::string refusal_text(const net::Response& response, std::initializer_list<std::string_view> secrets) {
  // Unparsable text gives a discarded value, which is no object, so `error_messages` finds nothing
  // and the raw body is used below.
  const auto body = nlohmann::json::parse(response.body, nullptr, false);
  if (auto messages = error_messages(body)) return net::shown_said(std::move(*messages), secrets);
  return net::said_or_text(response.body, secrets);
}

std::expected<std::vector<CfProject>, std::string> list_projects(const CfClient& client) {
  // One request without a page number; `list_all_projects` is the call that follows the paging.
  auto body = send_checked(client, net::Request{.url = client.url("pages/projects")}, "CF list projects: ");
  if (!body) return std::unexpected(body.error());
  return collect_pages_projects(result_of(*body));
}

std::expected<std::vector<CfProject>, std::string> list_all_projects(const CfClient& client) {
  std::vector<CfProject> projects;
  for (std::uint64_t page = 1;; ++page) {
    auto body = send_checked(client, net::Request{.url = client.url("pages/projects?page=" + std::to_string(page))},
                             "CF list projects: ");
    // A failure on a later page discards the projects gathered so far: the caller gets the full
    // list or an error, never a part of it.
    if (!body) return std::unexpected(body.error());
    const auto result = result_of(*body);
    auto listed = collect_pages_projects(result);
    std::move(listed.begin(), listed.end(), std::back_inserter(projects));
    // Further pages only while the answer says there are some and this one was not empty.
    const auto info = body->is_object() ? body->find("result_info") : body->end();
    if (!result.is_array() || result.empty() || !body->is_object() || info == body->end() || !info->is_object())
      break;
    const auto total = info->find("total_pages");
    // With `total_pages` 3, pages 1 and 2 lead on and page 3 ends the loop. A total that is
    // missing or not an unsigned number ends it as well, so an answer without paging details costs
    // one request.
    if (total == info->end() || !total->is_number_unsigned() || total->get<std::uint64_t>() <= page) break;
  }
  return projects;
}

std::expected<CfProject, std::string> create_project(const CfClient& client, std::string_view name,
                                                     std::string_view production_branch) {
  const nlohmann::json request{{"name", name}, {"production_branch", production_branch}};
  auto body = send_checked(client, net::json_request("POST", client.url("pages/projects"), request.dump()),
                           "CF create project: ");
  if (!body) return std::unexpected(body.error());
  auto result = result_of(*body);
  // With a result of another kind every lookup below misses, and the project is still returned
  // under the requested name with an empty subdomain.
  if (!result.is_object()) result = nlohmann::json::object();
  CfProject project;
  const auto text = [&](const char* key) -> std::optional<std::string> {
    const auto found = result.find(key);
    return found != result.end() && found->is_string() ? std::optional(found->get<std::string>()) : std::nullopt;
  };
  project.name = text("name").value_or(std::string(name));
  project.subdomain = text("subdomain").value_or("");
  // Taken from the request and not from the answer, unlike the name, which prefers what Cloudflare
  // returned.
  project.production_branch = std::string(production_branch);
  project.created_on = text("created_on");
  return project;
}

std::expected<void, std::string> delete_project(const CfClient& client, std::string_view name) {
  auto response = cf_exchange(client, client.auth(net::Request{.method = "DELETE", .url = client.url(project_path(name))}));
  if (!response) return std::unexpected("CF delete project: " + response.error().message);
  // The body is not parsed on success, so a 2xx with an empty body counts as deleted.
  // `send_checked` would turn that into a parse error.
  if (response->status >= 200 && response->status <= 299) return {};
  return std::unexpected("CF delete project " + status_text(response->status) + ": " + client.refusal(*response));
}

std::expected<std::vector<CfDeployment>, std::string> list_deployments(const CfClient& client,
                                                                       std::string_view project_name) {
  auto body = send_checked(client, net::Request{.url = client.url(project_path(project_name) + "/deployments")},
                           "CF list deployments: ");
  if (!body) return std::unexpected(body.error());
  return collect_deployments(result_of(*body));
}

std::expected<CfDeployment, std::string> get_deployment(const CfClient& client, std::string_view project_name,
                                                        std::string_view deployment_id) {
  // The name and the id are encoded separately, so a slash inside either cannot add a segment
  // while the slashes written here still divide the path.
  const auto path = project_path(project_name) + "/deployments/" + encode_path_segment(deployment_id);
  auto body = send_checked(client, net::Request{.url = client.url(path)}, "CF get deployment: ");
  if (!body) return std::unexpected(body.error());
  auto deployment = read_deployment(result_of(*body));
  // A single deployment has no empty form to fall back on, so a missing or unreadable result is an
  // error.
  if (!deployment) return std::unexpected("CF parse deployment: " + base::unexpected_json_text());
  return std::move(*deployment);
}

}  // namespace kestrune::commands::cloudflare_pages
