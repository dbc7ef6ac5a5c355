#include "commands/collections/collections.h"

#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/http_reason.h"
#include "commands/collections/direct_road.h"
#include "commands/collections/service_conversions.h"
#include "net/http_reason.h"
#include "providers/http_failure.h"
#include "state/accessors.h"
#include "trellion/sdk/rag.h"
#include "trellion/sdk/request.h"

namespace kestrune::commands::collections {
namespace {

namespace sdk = ::trellion::sdk;
using nlohmann::json;
using sdk::encode_path_segment;

struct Slot {
  std::mutex mutex;
  Endpoints value;
};
Slot& slot() {
  static Slot held;
  return held;
}

std::string status_text(int status) {
  return std::to_string(status) + " " + std::string(net::reason_phrase(status).value_or("<unknown status code>"));
}

template <class T>
std::expected<T, std::string> managed(std::expected<T, sdk::Error> result, std::string_view lead) {
  if (!result) return std::unexpected(std::string(lead) + result.error().text());
  return std::move(*result);
}

net::Request authorized(std::string method, std::string url, const std::string& key) {
  net::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers.push_back({"Authorization", "Bearer " + key});
  return request;
}

void with_json_body(net::Request& request, const json& body) {
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = body.dump();
}

// The key a request carries, to be hidden in whatever the service echoes of it.
std::string carried_key(const net::Request& request) {
  for (const auto& header : request.headers)
    if (header.name == "Authorization" && header.value.starts_with("Bearer ")) return header.value.substr(7);
  return {};
}

// A success's status with its JSON.
struct JsonAnswer {
  int status = 0;
  json body;
};

// A direct exchange whose answer is read as JSON before its status is looked at:
// "{step} error: {}" when nothing came back, "{parse_lead}{}" for a body that is not JSON,
// "{step} failed ({status}): {what the service said}" outside 2xx and for a 2xx error object.
std::expected<JsonAnswer, std::string> exchange_json(const net::HttpClient& client, net::Request request,
                                                     std::string_view step,
                                                     std::string_view parse_lead = "Parse error: ") {
  const std::string key = carried_key(request);
  auto response = client.open(std::move(request));
  if (!response) return std::unexpected(std::string(step) + " error: " + response.error().message);
  const int status = response->status();
  // Reading the body belongs to its decoding: one cut short is as undecodable as one not JSON.
  auto text = response->read_all();
  if (!text) return std::unexpected(std::string(parse_lead) + text.error().message);
  json body;
  try {
    body = json::parse(*text);
  } catch (const json::exception& error) {
    return std::unexpected(std::string(parse_lead) + base::not_understood_text(status, *text));
  }
  if (status < 200 || status > 299) {
    return std::unexpected(std::string(step) + " failed (" + status_text(status) +
                           "): " + providers::error_detail(*text, status, {key}));
  }
  if (auto said = providers::error_in_answer(*text, {key}))
    return std::unexpected(std::string(step) + " failed (" + status_text(status) + "): " + *said);
  return JsonAnswer{status, std::move(body)};
}

// A success whose JSON lacks what the road must read from it: said as not understood, never taken
// for an answer with that part empty.
std::string not_understood(const JsonAnswer& answer) {
  return "Parse error: " + base::not_understood_text(answer.status, answer.body.dump());
}

std::optional<std::string> text_member(const json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<std::uint64_t> count_member(const json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return found->get<std::uint64_t>();
  return std::nullopt;
}

}  // namespace

Endpoints endpoints() {
  std::lock_guard lock(slot().mutex);
  return slot().value;
}

void set_endpoints(Endpoints endpoints) {
  std::lock_guard lock(slot().mutex);
  slot().value = std::move(endpoints);
}

std::string cut_at_char_boundary(std::string text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

std::expected<std::string, std::string> management_key(const state::AppState& state) {
  if (auto key = state.xai_management_key->get()) return std::move(*key);
  if (auto key = state.xai_api_key->get()) return std::move(*key);
  return std::unexpected(std::string("XAI_MANAGEMENT_KEY (or XAI_API_KEY) not available"));
}

std::expected<std::string, std::string> xai_api_key(const state::AppState& state) {
  auto credentials = state::xai_credentials(state);
  if (!credentials) return std::unexpected(std::string("XAI_API_KEY not available"));
  return std::move(credentials->api_key);
}

std::string xai_base_url(const state::AppState&) { return endpoints().xai; }

std::expected<std::vector<Collection>, std::string> list(const state::AppState& state) {
  if (auto client = state::active_trellion_client(state)) {
    auto listed = managed(sdk::list_collections(*client), "Collections list error: ");
    if (!listed) return std::unexpected(listed.error());
    return collections_from_service(listed->collections);
  }
  auto key = management_key(state);
  if (!key) return std::unexpected(key.error());
  auto http = build_http_client();
  if (!http) return std::unexpected(http.error());
  auto answer = exchange_json(*http, authorized("GET", endpoints().management + "/collections", *key),
                              "List collections");
  if (!answer) return std::unexpected(answer.error());
  return map_collections(collection_elements(answer->body));
}

std::expected<Collection, std::string> create(const state::AppState& state, const std::string& name) {
  if (auto client = state::active_trellion_client(state)) {
    auto created = managed(sdk::create_collection(*client, sdk::CreateCollectionRequest{name}),
                           "Create collection error: ");
    if (!created) return std::unexpected(created.error());
    // A collection without an id cannot be used or deleted: no success.
    if (created->id.empty()) return std::unexpected("Create collection error: " + base::unexpected_json_text());
    return collections_from_service({*created}).front();
  }
  auto key = management_key(state);
  if (!key) return std::unexpected(key.error());
  auto http = build_http_client();
  if (!http) return std::unexpected(http.error());
  auto request = authorized("POST", endpoints().management + "/collections", *key);
  with_json_body(request, json{{"collection_name", name}});
  auto answer = exchange_json(*http, std::move(request), "Create collection");
  if (!answer) return std::unexpected(answer.error());
  const json& body = answer->body;
  Collection created;
  created.id = text_member(body, "collection_id").value_or(text_member(body, "id").value_or(""));
  // An answer without an id ("[]", "null", {}) names no collection that could be used or deleted.
  if (created.id.empty()) return std::unexpected(not_understood(*answer));
  created.name = text_member(body, "collection_name").value_or(text_member(body, "name").value_or(name));
  created.document_count = count_member(body, "document_count");
  created.created_at = text_member(body, "created_at");
  return created;
}

std::expected<std::string, std::string> delete_collection(const state::AppState& state,
                                                          const std::string& collection_id) {
  if (auto client = state::active_trellion_client(state)) {
    auto deleted = managed(sdk::delete_collection(*client, collection_id), "Delete collection error: ");
    if (!deleted) return std::unexpected(deleted.error());
    return std::move(deleted->message);
  }
  auto key = management_key(state);
  if (!key) return std::unexpected(key.error());
  auto http = build_http_client();
  if (!http) return std::unexpected(http.error());
  auto response = http->open(authorized(
      "DELETE", endpoints().management + "/collections/" + encode_path_segment(collection_id), *key));
  if (!response) return std::unexpected("Delete collection error: " + response.error().message);
  // A success's body is never read; a refusal's unreadable body counts as empty.
  if (const int status = response->status(); status < 200 || status > 299) {
    auto text = response->read_all();
    return std::unexpected("Delete collection failed (" + status_text(status) + "): " +
                           providers::error_detail(text ? *text : std::string(), status, {*key}));
  }
  return "Collection " + collection_id + " deleted successfully.";
}

std::expected<std::vector<CollectionSearchResult>, std::string> search(const state::AppState& state,
                                                                       const CollectionSearchRequest& request) {
  if (auto client = state::active_trellion_client(state)) {
    sdk::CollectionSearchRequest service;
    service.query = request.query;
    service.collection_ids = request.collection_ids;
    service.mode = request.mode;
    service.max_results = request.max_results;
    auto found = managed(sdk::search_collections(*client, service), "Search error: ");
    if (!found) return std::unexpected(found.error());
    return search_results_from_service(found->results);
  }
  auto key = xai_api_key(state);
  if (!key) return std::unexpected(key.error());
  const std::string base = xai_base_url(state);
  auto http = build_http_client();
  if (!http) return std::unexpected(http.error());
  const std::string mode = request.mode == "semantic" || request.mode == "keyword" ? request.mode : "hybrid";
  auto post = authorized("POST", base + "/v1/documents/search", *key);
  with_json_body(post, json{{"query", request.query},
                            {"source", {{"collection_ids", request.collection_ids}}},
                            {"retrieval_mode", {{"type", mode}}},
                            {"max_num_results", request.max_results}});
  auto answer = exchange_json(*http, std::move(post), "Search", "Parse search response error: ");
  if (!answer) return std::unexpected(answer.error());
  const auto hits = search_hit_elements(answer->body);
  return map_collection_search_hits(dedup_by_chunk_id(hits));
}

std::expected<CollectionUploadResult, std::string> upload(const state::AppState& state,
                                                          const std::string& collection_id,
                                                          const std::string& file_name, std::string content) {
  if (auto client = state::active_trellion_client(state)) {
    auto uploaded = managed(sdk::upload_collection_document(*client, collection_id, file_name, std::move(content)),
                            "Upload error: ");
    if (!uploaded) return std::unexpected(uploaded.error());
    return upload_result_from_service(*uploaded);
  }
  auto key = xai_api_key(state);
  if (!key) return std::unexpected(key.error());
  const std::string base = xai_base_url(state);
  auto manager = management_key(state);
  if (!manager) return std::unexpected(manager.error());
  auto http = build_http_client();
  if (!http) return std::unexpected(http.error());

  auto store = authorized("POST", base + "/v1/files", *key);
  store.form.push_back({"purpose", "assistants", std::nullopt, std::nullopt});
  store.form.push_back({"file", std::move(content), file_name, std::string(upload_mime_type(file_name))});
  auto stored = exchange_json(*http, std::move(store), "File upload", "Parse upload response error: ");
  if (!stored) return std::unexpected(stored.error());
  const auto file_id = text_member(stored->body, "id");
  if (!file_id) return std::unexpected(std::string(missing_file_id_error));
  const auto size = count_member(stored->body, "bytes");

  auto add = authorized("POST",
                        endpoints().management + "/collections/" + encode_path_segment(collection_id) +
                            "/documents/" + encode_path_segment(*file_id),
                        *manager);
  with_json_body(add, json{{"name", file_name}, {"fields", {{"source", "kestrune-agent"}, {"filename", file_name}}}});
  auto added = http->open(std::move(add));
  if (!added) return std::unexpected("Add to collection error: " + added.error().message);
  // A success's body is never read; a refusal's unreadable body counts as empty.
  if (const int status = added->status(); status < 200 || status > 299) {
    auto text = added->read_all();
    return std::unexpected("File uploaded (id: " + *file_id + ") but failed to add to collection (" +
                           status_text(status) + "): " +
                           providers::error_detail(text ? *text : std::string(), status, {*manager}));
  }
  return CollectionUploadResult{*file_id, file_name, size};
}

std::expected<std::vector<CollectionDocument>, std::string> documents(const state::AppState& state,
                                                                      const std::string& collection_id) {
  if (auto client = state::active_trellion_client(state)) {
    auto listed = managed(sdk::list_collection_documents(*client, collection_id), "List documents error: ");
    if (!listed) return std::unexpected(listed.error());
    return fill_document_defaults(listed->documents);
  }
  auto key = management_key(state);
  if (!key) return std::unexpected(key.error());
  auto http = build_http_client();
  if (!http) return std::unexpected(http.error());
  auto answer = exchange_json(
      *http,
      authorized("GET",
                 endpoints().management + "/collections/" + encode_path_segment(collection_id) +
                     "/documents?page_size=200",
                 *key),
      "List documents");
  if (!answer) return std::unexpected(answer.error());
  return map_collection_documents(document_elements(answer->body));
}

}  // namespace kestrune::commands::collections
