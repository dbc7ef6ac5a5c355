#pragma once
// The compute service of the maker's platform. Every operation first exchanges the user's
// Trellion AI key at the maker's AI service ("/compute/authorize") for a short-lived
// authorization naming the compute endpoint; reads share one cached "list" authorization, changes
// always ask for a fresh one.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/http_client.h"

namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::compute {

using MonoTime = std::chrono::steady_clock::time_point;

struct ComputeAuth {
  std::string token;
  std::string user_token;
  std::string compute_url;
  MonoTime expires_at{};
};

struct ComputeSettings {
  // Every exchange and compute request ends after this long; the service may otherwise hold a
  // command open for good.
  std::chrono::milliseconds request_timeout{60'000};
  std::function<MonoTime()> monotonic_now = [] { return std::chrono::steady_clock::now(); };
};
ComputeSettings compute_settings();
void set_compute_settings(ComputeSettings settings);

// The exchange: key from the slot, POST "{maker service}/compute/authorize" with {"action", and
// "templateId" when given}. Never touches the cache.
std::expected<ComputeAuth, std::string> authorize_compute(state::AppState& state, std::string_view action,
                                                          const std::optional<std::string>& template_id);

// The cached "list" authorization when it is still valid and was obtained with the key the slot
// holds now, else a fresh one (stored in the cache).
std::expected<ComputeAuth, std::string> cached_list_auth(state::AppState& state);

// Forgets the cached authorization (tests).
void reset_compute_auth_cache();

// The two headers every compute request carries.
net::Headers compute_headers(const ComputeAuth& auth);

// What an empty 2xx body means: a change the service carried out and said nothing about is
// null; a read without a body is a parse failure.
enum class EmptyBody { fails, is_null };

// A compute reply once its status is in. A body cut short is left empty, with why in `unread`: a
// refusal shows it as empty, an answer fails at its parse.
using ComputeResponse = net::ReadResponse;

// The 2xx-or-error handling every compute request shares: "Request failed: ", "API error {}: {}",
// "JSON parse failed: ". A refusal shows what the service said of it, never its raw body, with the
// tokens of `auth` (which the request carried) as "***".
std::expected<nlohmann::json, std::string> compute_reply(std::expected<ComputeResponse, net::Error> response,
                                                         const ComputeAuth& auth, EmptyBody empty = EmptyBody::fails);

// What the service said in a refused answer's body (its "error" or "message", or a body of plain
// text), every one of `secrets` shown as "***"; empty when the body says nothing.
std::string refusal_said(const net::Response& response, std::initializer_list<std::string_view> secrets);

// "/compute/instance/" and the id as one percent-encoded segment, then `tail`.
std::string instance_path(std::string_view instance_id, std::string_view tail = {});

// Authorized GET through the cache.
std::expected<nlohmann::json, std::string> compute_get(state::AppState& state, std::string_view path);
// Authorized POST of the JSON text `body_json` with a fresh authorization for `action`.
std::expected<nlohmann::json, std::string> compute_post(state::AppState& state, std::string_view path,
                                                        std::string body_json, std::string_view action,
                                                        const std::optional<std::string>& template_id,
                                                        EmptyBody empty = EmptyBody::fails);
// Authorized DELETE with a fresh "teardown" authorization.
std::expected<nlohmann::json, std::string> compute_delete(state::AppState& state, std::string_view path);

// One request of the compute client: its own HTTP client, the settings' total time-out.
std::expected<ComputeResponse, net::Error> send_compute_request(net::Request request);

}  // namespace kestrune::commands::compute
