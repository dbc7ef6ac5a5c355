#pragma once
// What a failed HTTP answer of a provider means for the attempt that got it: the provider's own
// message (never the raw body, which may echo the caller's key), the error kind by status,
// whether a re-send can succeed and how long the provider asked us to wait first.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "net/error_message.h"
#include "providers/provider_error.h"

namespace kestrune::net {
class ResponseStream;
}

namespace kestrune::providers {

using net::error_detail;
using net::error_in_answer;
using net::hide_secret;
using net::provider_message;
using net::provider_said;

// Only these can succeed on a re-send: a time-out, a rate limit, a server fault or overload.
bool retryable_status(int status);

// The wait a response asks for ("retry-after-ms", else "retry-after" in seconds or as an HTTP
// date), at most 60 s.
std::optional<std::chrono::milliseconds> asked_wait(const net::ResponseStream& response);

struct AttemptFailure {
  ProviderError error;
  bool retry = false;
  std::optional<std::chrono::milliseconds> wait;  // the provider's own, when it sent one
};

// A non-2xx response: "<label> <status text>", then ": " and the provider's message when the
// body has one, with `secret` hidden. 401 and 403 are Auth, 429 RateLimit, the rest Other.
AttemptFailure status_failure(std::string_view label, net::ResponseStream& response, std::string_view secret);

// A 2xx whose body is an error object (`error_in_answer`): "<label> <status text>: " and what the
// provider said. A re-send is not tried: the provider has answered.
std::optional<ProviderError> answer_failure(std::string_view label, int status, std::string_view body,
                                            std::string_view secret);

// A 2xx whose body is a web page rather than the stream or JSON asked for: proxies and captive
// portals answer so, and a re-send gets the same page.
bool is_html_answer(const net::ResponseStream& response);

// The pause before the next attempt: the provider's, else the loop's own.
inline std::chrono::milliseconds pause_before_retry(const AttemptFailure& failure, std::chrono::milliseconds own) {
  return failure.wait.value_or(own);
}

}  // namespace kestrune::providers
