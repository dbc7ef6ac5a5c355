#pragma once
// A GET that follows redirects itself (the client follows none): the same headers and checks on
// every hop, one time limit for the whole chain including the final body.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "net/http_client.h"

namespace kestrune::net {

// The absolute address `location` names, read relative to `base`; none when it does not parse.
std::optional<std::string> resolve_reference(const std::string& base, const std::string& location);

struct RedirectOptions {
  std::size_t max_redirects = 5;
  std::chrono::milliseconds total_timeout{20'000};
  Headers headers;                // sent on every hop
  bool refuse_local_peers = false;
  // Checked before each hop, the first included; its text refuses the hop.
  std::function<std::expected<void, std::string>(const std::string& url)> check_hop;
  std::optional<std::size_t> max_body_bytes;  // the body read stops there; none: read whole
  std::stop_token stop;
};

struct FetchedPage {
  std::string final_url;
  int status = 0;
  std::string body;       // raw bytes
  bool truncated = false;  // the body was longer than max_body_bytes
};

// Where the chain failed: before the final response's headers, or while reading its body.
struct FetchFailure {
  enum class Stage { Request, Body } stage = Stage::Request;
  std::string message;
};

// Redirect statuses with a Location are followed (303 and 301/302 after a GET stay GETs);
// a further redirect after `max_redirects` fails with "too many redirects (max N)".
std::expected<FetchedPage, FetchFailure> get_following_redirects(const HttpClient& client, const std::string& url,
                                                                  const RedirectOptions& options);

}  // namespace kestrune::net
