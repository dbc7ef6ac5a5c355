#pragma once
// TrellionClient: the shared, immutable handle through which the program talks to the maker's
// AI service. Copies are cheap and share one state; a different key or base URL means a new client.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "trellion/sdk/error.h"
#include "trellion/sdk/transport.h"

namespace trellion::sdk {

inline constexpr std::string_view default_base_url = "https://api.trellion.ai";

struct ClientConfig {
  std::string api_key{};  // sent unchanged on every request; may be empty
  std::string base_url = std::string(default_base_url);  // scheme and host, no trailing slash
  std::chrono::milliseconds timeout{60'000};             // whole request, until the body is read
};

// Where the client's "[sdk] " lines go and how it waits before a retry. Left empty, lines go to
// standard error and waits sleep; tests put their own here.
struct ClientHooks {
  std::function<void(std::string_view message)> write_line;
  std::function<void(std::chrono::milliseconds)> wait;
};

class TrellionClient {
 public:
  // Refuses a key that a header value cannot hold with the Api error (status 0,
  // "invalid_api_key"), and a missing transport with the Http error.
  static std::expected<TrellionClient, Error> with_config(ClientConfig config,
                                                          std::shared_ptr<HttpTransport> transport,
                                                          ClientHooks hooks = {});
  // The default configuration (the service's base URL, 60 seconds) with this key.
  static std::expected<TrellionClient, Error> create(std::string api_key,
                                                     std::shared_ptr<HttpTransport> transport);

  const std::string& base_url() const;
  // "Bearer " and the key: the value of the Authorization header.
  const std::string& authorization() const;
  // Authorization and X-API-Key, sent on every request.
  const HeaderFields& default_headers() const;
  std::chrono::milliseconds timeout() const;
  HttpTransport& transport() const;

  // The base URL followed directly by the path: nothing added, removed or escaped.
  std::string url(std::string_view path) const;

  void write_line(std::string_view message) const;
  void wait(std::chrono::milliseconds duration) const;

 private:
  struct State;
  explicit TrellionClient(std::shared_ptr<const State> state) : state_(std::move(state)) {}
  std::shared_ptr<const State> state_{};
};

}  // namespace trellion::sdk
