#pragma once
// Plain values of the HTTP client: requests, headers, multipart parts and errors. No curl here.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::net {

struct Header {
  std::string name;
  std::string value;
};
using Headers = std::vector<Header>;

// The value of the first header named `name` (compared without regard to ASCII case).
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

// One part of a multipart/form-data body.
struct FormPart {
  std::string name;
  std::string data;
  std::optional<std::string> filename;
  std::optional<std::string> content_type;
};

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  // When not empty the body is this multipart form and `body` must be empty.
  std::vector<FormPart> form;
  // Whole exchange, from connecting until the last body byte; the client's default when unset.
  std::optional<std::chrono::milliseconds> timeout;
  // Longest stretch in which no byte moves in either direction; the client's default when unset.
  std::optional<std::chrono::milliseconds> idle_timeout;
  std::stop_token stop;
  // Refuses to connect to a loopback, private, link-local or unspecified address, checked on the
  // address actually connected (after name resolution), on a fresh connection only.
  bool refuse_local_peers = false;
};

enum class ErrorKind {
  InvalidRequest,  // bad URL, method or header: nothing was sent
  Connect,         // name resolution, connection or TLS set-up failed
  Timeout,         // the total time-out ran out
  IdleTimeout,     // nothing moved for the idle time-out
  Cancelled,       // the request's stop token was triggered
  Transport,       // sending or receiving failed, or the body was cut short
};

struct Error {
  ErrorKind kind = ErrorKind::Transport;
  std::string message;
};

// Builders for the common bodies.
Request json_request(std::string method, std::string url, std::string json_text);

}  // namespace kestrune::net
