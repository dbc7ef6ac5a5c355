/*
 * Builds the client and gives the calls what they share: base URL, headers, timeout, transport and
 * hooks. These sit in one State that with_config fills after checking the key and the transport,
 * and that the accessors read. Logging and waiting go through the hooks when set, so an
 * application or a test can replace the standard error output and the real sleep.
 */
#include "trellion/sdk/client.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace trellion::sdk {

struct TrellionClient::State {
  std::string base_url;
  std::string authorization;
  HeaderFields default_headers;
  std::chrono::milliseconds timeout;
  std::shared_ptr<HttpTransport> transport;
  ClientHooks hooks;
};

namespace {

// Tab and bytes 32 to 255 except 127: what a header value can hold.
bool fits_header(std::string_view value) {
  // The cast matters where char is signed: byte 233 would be negative and fail the test for 32 and
  // above. A line feed, byte 10, is refused, which keeps a key from breaking into a second header.
  return std::ranges::all_of(value, [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 32 && byte != 127);
  });
}

}  // namespace

std::expected<TrellionClient, Error> TrellionClient::with_config(ClientConfig config,
                                                                 std::shared_ptr<HttpTransport> transport,
                                                                 ClientHooks hooks) {
  // The key is checked within the finished header value, before any state is built. The error
  // carries status 0, as no request has been made.
  std::string authorization = "Bearer " + config.api_key;
  if (!fits_header(authorization)) {
    return std::unexpected(Error::api(0, "invalid_api_key", "API key contains invalid header characters", ""));
  }
  if (!transport) return std::unexpected(Error::http("no HTTP transport to build the client on"));
  auto state = std::make_shared<State>();
  state->base_url = std::move(config.base_url);
  // The order counts: authorization is copied into the headers here and moved only on the next
  // line, and the key can be moved because its text is already part of authorization.
  state->default_headers = {{"Authorization", authorization}, {"X-API-Key", std::move(config.api_key)}};
  state->authorization = std::move(authorization);
  state->timeout = config.timeout;
  state->transport = std::move(transport);
  state->hooks = std::move(hooks);
  return TrellionClient(std::move(state));
}

std::expected<TrellionClient, Error> TrellionClient::create(std::string api_key,
                                                            std::shared_ptr<HttpTransport> transport) {
  // Everything but the key keeps the defaults of ClientConfig, and with_config does the checks.
  ClientConfig config;
  config.api_key = std::move(api_key);
  return with_config(std::move(config), std::move(transport));
}

// The references returned here and below point into the state and are valid only as long as it
// lives.
const std::string& TrellionClient::base_url() const { return state_->base_url; }
const std::string& TrellionClient::authorization() const { return state_->authorization; }
const HeaderFields& TrellionClient::default_headers() const { return state_->default_headers; }
std::chrono::milliseconds TrellionClient::timeout() const { return state_->timeout; }
HttpTransport& TrellionClient::transport() const { return *state_->transport; }

// A plain join that neither adds nor removes a slash. The paths in use begin with one, so a base
// URL ending in a slash gives two in a row.
std::string TrellionClient::url(std::string_view path) const { return state_->base_url + std::string(path); }

// A hook replaces the output to standard error entirely and receives the message without a line
// feed.
void TrellionClient::write_line(std::string_view message) const {
  if (state_->hooks.write_line) return state_->hooks.write_line(message);
  // One write per message, so lines of concurrent calls never interleave within a message.
  std::string line(message);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Without a hook this blocks the calling thread for the whole duration.
void TrellionClient::wait(std::chrono::milliseconds duration) const {
  if (state_->hooks.wait) return state_->hooks.wait(duration);
  std::this_thread::sleep_for(duration);
}

}  // namespace trellion::sdk
