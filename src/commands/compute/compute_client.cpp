/*
 * Exchanges the user's key for a short-lived authorization, then sends requests to the compute
 * endpoint that authorization names. Reads go through cached_list_auth, which shares one
 * process-wide entry behind a reader-writer lock; posts and deletes call authorize_compute each
 * time. Every request leaves through send_compute_request, which applies the configured time-out,
 * and compute_reply turns the outcome of a compute call into JSON or an error text. Credentials
 * that went out with a request are passed along as secrets when its refusal is put into words.
 */
#include "commands/compute/compute_client.h"

#include <openssl/sha.h>

#include <limits>
#include <mutex>
#include <shared_mutex>

#include "base/http_reason.h"
#include "net/error_message.h"
#include "records/records.h"
#include "runtime/cell.h"
#include "state/app_state.h"
#include "state/maker_service.h"
#include "trellion/sdk/request.h"

namespace kestrune::commands::compute {
namespace {

// Used when the reply has no unsigned integer under "expiresIn"; with the margin below taken off,
// such an authorization is reused for 270 seconds.
constexpr std::uint64_t kDefaultLifetimeSecs = 300;
// Reuse ends this long before the stated expiry, so a request started with a cached authorization
// still has time to arrive.
constexpr std::uint64_t kSafetyMarginSecs = 30;
// Far enough for any real lifetime, near enough that the clock's arithmetic cannot overflow.
constexpr std::uint64_t kLongestLifetimeSecs = 100ull * 365 * 24 * 3600;

using KeyDigest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

// Lets the cache tell whether the key has changed without keeping a second copy of the key itself.
KeyDigest digest_of(const std::string& key) {
  KeyDigest digest{};
  SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest.data());
  return digest;
}

// The one "list" authorization, kept with a digest of the key that obtained it so that it is
// never used once the key has been replaced or cleared.
struct CachedAuth {
  ComputeAuth auth;
  KeyDigest key_digest{};
};

// `mutex` guards `entry`: lookups share it, storing and resetting take it alone.
struct AuthCache {
  std::shared_mutex mutex;
  std::optional<CachedAuth> entry;
};

// Built on first use, which the language makes thread-safe for a local static.
AuthCache& auth_cache() {
  static AuthCache cache;
  return cache;
}

}  // namespace

// A raw body may echo the request's credentials in any form, so it is never shown whole.
std::string refusal_said(const net::Response& response, std::initializer_list<std::string_view> secrets) {
  return net::said_or_text(response.body, secrets);
}

ComputeSettings compute_settings() {
  auto& cell = runtime::process_cell<ComputeSettings>();
  return cell.get();
}

void set_compute_settings(ComputeSettings settings) { runtime::process_cell<ComputeSettings>().set(std::move(settings)); }

std::expected<ComputeResponse, net::Error> send_compute_request(net::Request request) {
  // Replaces whatever time-out the caller had put in the request.
  request.timeout = compute_settings().request_timeout;
  // A client of its own per request: nothing stays connected to the service between commands.
  return net::HttpClient().read(std::move(request));
}

namespace {

std::expected<ComputeAuth, std::string> authorize_with_key(const std::optional<std::string>& key,
                                                           std::string_view action,
                                                           const std::optional<std::string>& template_id) {
  if (!key) return std::unexpected("Trellion AI key not set \u2014 configure managed subscription first");

  nlohmann::ordered_json body = {{"action", action}};
  if (template_id) body["templateId"] = *template_id;
  net::Request request = net::json_request("POST", state::maker_service_base_url() + "/compute/authorize", body.dump());
  request.headers.push_back({"Authorization", "Bearer " + *key});
  auto response = send_compute_request(std::move(request));
  if (!response) return std::unexpected("Auth request failed: " + response.error().message);
  if (response->status < 200 || response->status > 299) {
    // Only the key can be echoed at this stage, since no tokens have been received yet.
    return std::unexpected("Auth error " + std::to_string(response->status) + ": " + refusal_said(*response, {*key}));
  }
  // Tested before parsing because a body cut short is left empty, and the parse error would hide
  // the real reason.
  if (response->unread) return std::unexpected("Parse: " + response->unread->message);
  auto parsed = records::from_text<nlohmann::json>(response->body);
  if (!parsed) return std::unexpected("Parse: " + base::not_understood_text(response->status, response->body));

  // Gives nothing for a reply that is not an object, a missing key or a value of another type, so
  // a numeric "token" is reported as "Missing token". An empty string is accepted.
  const auto text_member = [&](const char* name) -> std::optional<std::string> {
    if (!parsed->is_object()) return std::nullopt;
    auto found = parsed->find(name);
    if (found == parsed->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  ComputeAuth auth;
  auto token = text_member("token");
  if (!token) return std::unexpected("Missing token");
  auto user_token = text_member("userToken");
  if (!user_token) return std::unexpected("Missing userToken");
  auto compute_url = text_member("computeUrl");
  if (!compute_url) return std::unexpected("Missing computeUrl");
  auth.token = std::move(*token);
  auth.user_token = std::move(*user_token);
  auth.compute_url = std::move(*compute_url);

  std::uint64_t lifetime = kDefaultLifetimeSecs;
  if (parsed->is_object()) {
    auto expires = parsed->find("expiresIn");
    // A negative, fractional or quoted number is not an unsigned integer and leaves the default in
    // place.
    if (expires != parsed->end() && expires->is_number_unsigned()) lifetime = expires->get<std::uint64_t>();
  }
  lifetime = std::min(lifetime, kLongestLifetimeSecs);
  const auto now = compute_settings().monotonic_now();
  // The comparison keeps the unsigned subtraction from wrapping. A lifetime of 3600 expires 3570
  // seconds from now; one of 20 expires at once, so it serves the current request but is never
  // reused.
  auth.expires_at = lifetime > kSafetyMarginSecs ? now + std::chrono::seconds(lifetime - kSafetyMarginSecs) : now;
  return auth;
}

}  // namespace

std::expected<ComputeAuth, std::string> authorize_compute(state::AppState& state, std::string_view action,
                                                          const std::optional<std::string>& template_id) {
  return authorize_with_key(state.tai_api_key->get(), action, template_id);
}

std::expected<ComputeAuth, std::string> cached_list_auth(state::AppState& state) {
  auto& cache = auth_cache();
  // Read once, so that the lookup, the exchange and the stored digest all concern the same key
  // even if the slot changes meanwhile.
  const auto key = state.tai_api_key->get();
  if (key) {
    const auto digest = digest_of(*key);
    const auto now = compute_settings().monotonic_now();
    // The shared lock ends with this block. It must be released before the exclusive lock below,
    // which would otherwise deadlock, and it is not held during the network exchange.
    std::shared_lock lock(cache.mutex);
    if (cache.entry && now < cache.entry->auth.expires_at && cache.entry->key_digest == digest) {
      return cache.entry->auth;
    }
  }
  // Callers that miss at the same time each make their own exchange, and the last one to store
  // wins. A failed exchange leaves the cache as it was.
  auto fresh = authorize_with_key(key, "list", std::nullopt);
  if (!fresh) return fresh;
  std::unique_lock lock(cache.mutex);
  // `key` is set here, because the exchange fails without one.
  cache.entry = CachedAuth{*fresh, digest_of(*key)};
  return fresh;
}

void reset_compute_auth_cache() {
  auto& cache = auth_cache();
  std::unique_lock lock(cache.mutex);
  cache.entry.reset();
}

net::Headers compute_headers(const ComputeAuth& auth) {
  return {{"Authorization", "Bearer " + auth.token}, {"X-User-Token", auth.user_token}};
}

std::expected<nlohmann::json, std::string> compute_reply(std::expected<ComputeResponse, net::Error> response,
                                                         const ComputeAuth& auth, EmptyBody empty) {
  if (!response) return std::unexpected("Request failed: " + response.error().message);
  if (response->status < 200 || response->status > 299) {
    return std::unexpected("API error " + std::to_string(response->status) + ": " +
                           refusal_said(*response, {auth.token, auth.user_token}));
  }
  // Has to come before the empty-body test: a reply cut short also has an empty body and would
  // otherwise pass for a successful null.
  if (response->unread) return std::unexpected("JSON parse failed: " + response->unread->message);
  if (empty == EmptyBody::is_null && response->body.empty()) return nlohmann::json();
  auto parsed = records::from_text<nlohmann::json>(response->body);
  if (!parsed) {
    return std::unexpected("JSON parse failed: " + base::not_understood_text(response->status, response->body));
  }
  return std::move(*parsed);
}

std::string instance_path(std::string_view instance_id, std::string_view tail) {
  // Only the id is encoded, so a slash inside it cannot start a new segment; `tail` is appended as
  // it stands.
  return "/compute/instance/" + ::trellion::sdk::encode_path_segment(instance_id) + std::string(tail);
}

std::expected<nlohmann::json, std::string> compute_get(state::AppState& state, std::string_view path) {
  auto auth = cached_list_auth(state);
  if (!auth) return std::unexpected(auth.error());
  net::Request request;
  request.method = "GET";
  // The two parts are joined without a separator, so `path` brings its own leading slash, as
  // instance_path does.
  request.url = auth->compute_url + std::string(path);
  request.headers = compute_headers(*auth);
  return compute_reply(send_compute_request(std::move(request)), *auth);
}

std::expected<nlohmann::json, std::string> compute_post(state::AppState& state, std::string_view path,
                                                        std::string body_json, std::string_view action,
                                                        const std::optional<std::string>& template_id,
                                                        EmptyBody empty) {
  auto auth = authorize_compute(state, action, template_id);
  if (!auth) return std::unexpected(auth.error());
  net::Request request = net::json_request("POST", auth->compute_url + std::string(path), std::move(body_json));
  // Added to the headers json_request made, not put in their place.
  for (auto& header : compute_headers(*auth)) request.headers.push_back(std::move(header));
  return compute_reply(send_compute_request(std::move(request)), *auth, empty);
}

std::expected<nlohmann::json, std::string> compute_delete(state::AppState& state, std::string_view path) {
  auto auth = authorize_compute(state, "teardown", std::nullopt);
  if (!auth) return std::unexpected(auth.error());
  net::Request request;
  request.method = "DELETE";
  request.url = auth->compute_url + std::string(path);
  request.headers = compute_headers(*auth);
  // A tear-down answered with an empty 2xx body counts as done and gives null.
  return compute_reply(send_compute_request(std::move(request)), *auth, EmptyBody::is_null);
}

}  // namespace kestrune::commands::compute
