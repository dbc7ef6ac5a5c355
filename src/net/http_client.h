#pragma once
// The one HTTP client of the program, over libcurl. Every outside service goes through it:
// JSON and multipart bodies, bodies read whole or piece by piece, total and idle time-outs,
// cancellation by stop token, proxies from the environment (libcurl's http_proxy, https_proxy,
// no_proxy; one with a password from memory, see base/proxy_environment.h), TLS verification
// always on and connections kept for reuse. Copies share one pool.
// Headers are never logged, so keys sent in them stay out of every log.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_types.h"

namespace kestrune::net {

namespace detail {
class LanePool;
class Transfer;
}  // namespace detail

struct Response {
  int status = 0;
  Headers headers;
  std::string body;

  std::optional<std::string_view> header(std::string_view name) const {
    return find_header(headers, name);
  }
};

// A response whose body was read as a step of its own, after its status: a body cut short (a
// dropped connection, a time-out while it arrives) leaves `body` empty and says why in `unread`,
// so a road can report it at its own read step rather than as a request that was not sent.
struct ReadResponse : Response {
  std::optional<Error> unread;
};

// A response whose body is read as it arrives. Dropping it closes an unfinished exchange.
class ResponseStream {
 public:
  ResponseStream(ResponseStream&&) noexcept;
  ResponseStream& operator=(ResponseStream&&) noexcept;
  ~ResponseStream();

  int status() const;
  const Headers& headers() const;
  std::optional<std::string_view> header(std::string_view name) const;

  // The next piece of the body; nothing once the body has ended. A body cut short (a dropped
  // connection, a time-out, cancellation) is an error, reported once.
  std::expected<std::optional<std::string>, Error> next_chunk();
  // The rest of the body.
  std::expected<std::string, Error> read_all();
  // Hands the rest of the body to `sink` piece by piece as it arrives, holding none of it: for
  // large bodies. A sink that answers false ends the exchange (not an error).
  std::expected<void, Error> read_each(const std::function<bool(std::string_view)>& sink);
  // The Content-Length header as a number, when there is one that is.
  std::optional<std::uint64_t> content_length() const;

 private:
  friend class HttpClient;
  explicit ResponseStream(std::unique_ptr<detail::Transfer> transfer);
  std::unique_ptr<detail::Transfer> transfer_;
};

struct ClientOptions {
  std::chrono::milliseconds timeout{60'000};  // whole exchange; 0 for none
  std::optional<std::chrono::milliseconds> idle_timeout;
  Headers default_headers;  // sent on every request unless the request names the same header
  std::size_t max_idle_lanes = 8;
  std::optional<std::string> ca_file;  // a further trust anchor (a PEM file), beside the system's
};

class HttpClient {
 public:
  explicit HttpClient(ClientOptions options = {});

  // Sends the request and reads the whole body.
  std::expected<Response, Error> send(Request request) const;
  // Sends the request and returns once the status and headers are in.
  std::expected<ResponseStream, Error> open(Request request) const;
  // Sends the request, then reads the body apart: only a request that got no answer fails.
  std::expected<ReadResponse, Error> read(Request request) const;

  const ClientOptions& options() const { return options_; }

 private:
  ClientOptions options_;
  std::shared_ptr<detail::LanePool> pool_;
};

}  // namespace kestrune::net
