#include "net/redirect_chain.h"

#include <curl/curl.h>

#include <memory>

namespace kestrune::net {
namespace {

using Clock = std::chrono::steady_clock;

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string error_text(const Error& error) {
  switch (error.kind) {
    case ErrorKind::Timeout: return "operation timed out" + (error.message.empty() ? "" : ": " + error.message);
    case ErrorKind::Cancelled: return "request cancelled";
    default: return error.message;
  }
}

}  // namespace

std::optional<std::string> resolve_reference(const std::string& base, const std::string& location) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (curl_url_set(parsed.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // A relative reference is resolved against the address already set.
  if (curl_url_set(parsed.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  char* text = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string resolved(text);
  curl_free(text);
  return resolved;
}

std::expected<FetchedPage, FetchFailure> get_following_redirects(const HttpClient& client, const std::string& url,
                                                                  const RedirectOptions& options) {
  const auto deadline = Clock::now() + options.total_timeout;
  auto remaining = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  };
  std::string current = url;
  for (std::size_t hop = 0;; ++hop) {
    if (options.check_hop) {
      if (auto allowed = options.check_hop(current); !allowed) {
        return std::unexpected(FetchFailure{FetchFailure::Stage::Request, allowed.error()});
      }
    }
    const auto left = remaining();
    if (left.count() <= 0) return std::unexpected(FetchFailure{FetchFailure::Stage::Request, "operation timed out"});
    Request request;
    request.url = current;
    request.headers = options.headers;
    request.timeout = left;
    request.stop = options.stop;
    request.refuse_local_peers = options.refuse_local_peers;
    auto response = client.open(std::move(request));
    if (!response) {
      std::string message = error_text(response.error());
      if (options.refuse_local_peers && response.error().kind == ErrorKind::Connect) {
        message += " (local and private addresses may not be fetched)";
      }
      return std::unexpected(FetchFailure{FetchFailure::Stage::Request, std::move(message)});
    }
    const int status = response->status();
    if (is_redirect(status)) {
      if (auto location = response->header("Location")) {
        if (hop == options.max_redirects) {
          return std::unexpected(FetchFailure{FetchFailure::Stage::Request,
                                              "too many redirects (max " + std::to_string(options.max_redirects) + ")"});
        }
        auto next = resolve_reference(current, std::string(*location));
        if (!next) {
          return std::unexpected(FetchFailure{FetchFailure::Stage::Request, "invalid redirect address"});
        }
        current = std::move(*next);
        continue;  // dropping the response closes the exchange
      }
    }
    FetchedPage page{current, status, {}, false};
    while (true) {
      auto chunk = response->next_chunk();
      if (!chunk) return std::unexpected(FetchFailure{FetchFailure::Stage::Body, error_text(chunk.error())});
      if (!*chunk) break;
      page.body += **chunk;
      if (options.max_body_bytes && page.body.size() > *options.max_body_bytes) {
        page.body.resize(*options.max_body_bytes);
        page.truncated = true;
        break;
      }
    }
    return page;
  }
}

}  // namespace kestrune::net
