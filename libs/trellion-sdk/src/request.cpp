/*
 * Carries the SDK's requests from a path and body to decoded data or an Error. Plain calls go
 * through send_with_retry or send_once, which read the whole body, look for a refusal inside a
 * success and only then run the caller's decoder. Event streams go through open_stream, which
 * hands back the response with its body unread. Server refusals pass through without_key before
 * they leave, so the API key does not show up in their code or message.
 */
#include "trellion/sdk/request.h"

#include <array>

#include "base/secret_text.h"
#include "base/utf8.h"
#include "utf8_stream.h"

namespace trellion::sdk {
namespace {

// Four attempts in total, so at most three waits between them.
constexpr int max_attempts = 4;
constexpr int max_retries = max_attempts - 1;

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }
bool is_retried(std::uint16_t status) { return status == 429 || status == 502 || status == 503 || status == 504; }

// A refusal may echo the key every request carries: it never reaches the error's texts.
std::string without_key(std::string text, const TrellionClient& client) {
  // Relies on authorization() starting with "Bearer "; what follows those seven characters is the
  // key to hide.
  const std::string_view key = std::string_view(client.authorization()).substr(std::string_view("Bearer ").size());
  return kestrune::base::hide_secret(std::move(text), key);
}

Error without_key(Error error, const TrellionClient& client) {
  error.code = without_key(std::move(error.code), client);
  error.message = without_key(std::move(error.message), client);
  return error;
}

// "503 Service Unavailable", or "599 <unknown status code>".
std::string status_text(std::uint16_t status) {
  return std::to_string(status) + " " + std::string(reason_phrase(status).value_or("<unknown status code>"));
}

// Starting point for every request here. The total timeout is the client's own unless open_stream
// replaces it.
TransportRequest base_request(const TrellionClient& client, std::string_view method, std::string_view path) {
  TransportRequest request;
  request.method = method;
  request.url = client.url(path);
  request.headers = client.default_headers();
  request.timeout = client.timeout();
  return request;
}

std::expected<std::string, std::string> read_text(TransportResponse& response) {
  auto body = read_body(response);
  if (!body) return body;
  // Converted only after the pieces are joined, so a character split between two pieces stays
  // whole.
  return kestrune::base::to_utf8_lossy(*body);
}

std::expected<ResponseMeta, Error> send_with_retry(const TrellionClient& client, std::string_view method,
                                                   std::string_view path, const std::string* body,
                                                   const BodyDecoder& decode, std::stop_token stop = {}) {
  for (int attempt = 1; attempt <= max_attempts; ++attempt) {
    // Checked before each attempt, so a request cancelled beforehand is never sent.
    if (stop.stop_requested()) return std::unexpected(Error::http("request cancelled"));
    if (attempt > 1) {
      int retry = attempt - 1;
      // Doubles each time: 500 ms, 1000 ms, then 2000 ms, 3.5 s in all when every attempt is used.
      auto wait = std::chrono::milliseconds(500 << (retry - 1));
      client.write_line("[sdk] Retry " + std::to_string(retry) + "/" + std::to_string(max_retries) + " for " +
                        std::string(method) + " " + std::string(path) + " in " + std::to_string(wait.count()) +
                        "ms");
      client.wait(wait);
      // Checked again because the stop may have been requested during the wait.
      if (stop.stop_requested()) return std::unexpected(Error::http("request cancelled"));
    }
    // Built anew for each attempt, since send takes the request by move; the body is copied for
    // the same reason.
    TransportRequest request = base_request(client, method, path);
    // The pointer tells no body from an empty one: GET passes null and gets no content type, while
    // an empty string still counts as a JSON body.
    if (body) {
      request.headers.push_back({"content-type", "application/json"});
      request.body = *body;
    }
    request.stop = stop;
    auto response = client.transport().send(std::move(request));
    // A transport failure ends the call at once; only the statuses in is_retried lead to another
    // attempt.
    if (!response) return std::unexpected(Error::http(response.error()));
    ResponseMeta meta = ResponseMeta::from_headers((*response)->headers());
    std::uint16_t status = (*response)->status();

    if (is_success(status)) {
      auto text = read_text(**response);
      if (!text) return std::unexpected(Error::http(text.error()));
      // Must come before decoding: a refusal sent with a success status would otherwise be
      // reported as a body that was not understood, or even be accepted by a lenient decoder.
      if (auto refused = error_in_success(status, *text, meta.request_id))
        return std::unexpected(without_key(std::move(*refused), client));
      if (auto problem = decode(*text)) {
        // The key is hidden before the preview is cut; the other way round, a key lying across the
        // cut would no longer match and part of it would be logged.
        client.write_line("[sdk] JSON decode error on " + std::string(path) + ": " + *problem +
                          "\n  body preview: " +
                          std::string(detail::cut_to_boundary(without_key(*text, client), 300)));
        return std::unexpected(Error::json(not_understood_text(status, *text)));
      }
      return meta;
    }
    // On the last attempt this is skipped, so a 503 then falls through to the error return below.
    if (is_retried(status) && attempt < max_attempts) {
      // A body that cannot be read counts as empty, matches no refusal phrase and so leads to a
      // retry.
      std::string text = read_text(**response).value_or("");
      if (is_content_rejection(text)) {
        client.write_line("[sdk] " + std::string(method) + " " + std::string(path) + " returned " +
                          status_text(status) + " but error is permanent, not retrying");
        // Parsed from the text already read, since the response body has been consumed by now.
        return std::unexpected(without_key(parse_api_error(status, text, meta.request_id), client));
      }
      client.write_line("[sdk] " + std::string(method) + " " + std::string(path) + " returned " +
                        status_text(status) + ", will retry");
      continue;
    }
    return std::unexpected(without_key(read_api_error(**response, meta.request_id), client));
  }
  return std::unexpected(Error::http("no attempt was made"));  // not reached: attempt 4 always returns
}

}  // namespace

std::expected<ResponseMeta, Error> post_text_with_retry(const TrellionClient& client, std::string_view path,
                                                        const std::string& body, const BodyDecoder& decode,
                                                        std::stop_token stop) {
  return send_with_retry(client, "POST", path, &body, decode, std::move(stop));
}

std::expected<ResponseMeta, Error> get_text_with_retry(const TrellionClient& client, std::string_view path,
                                                       const BodyDecoder& decode) {
  // No stop token is passed; the default one never reports a stop, so these requests run to their
  // end.
  return send_with_retry(client, "GET", path, nullptr, decode);
}

// Makes one attempt and never repeats it, whatever the status.
std::expected<ResponseMeta, Error> send_once(const TrellionClient& client, std::string_view method,
                                             std::string_view path, SingleBody body, const BodyDecoder& decode) {
  TransportRequest request = base_request(client, method, path);
  // A file takes precedence over JSON, and empty JSON sends neither body nor content type. The
  // file part brings its own content type, so no JSON header may be added beside it.
  if (body.file) {
    request.file = std::move(body.file);
  } else if (!body.json.empty()) {
    request.headers.push_back({"content-type", "application/json"});
    request.body = std::move(body.json);
  }
  auto response = client.transport().send(std::move(request));
  if (!response) return std::unexpected(Error::http(response.error()));
  ResponseMeta meta = ResponseMeta::from_headers((*response)->headers());
  if (!is_success((*response)->status()))
    return std::unexpected(without_key(read_api_error(**response, meta.request_id), client));
  auto text = read_text(**response);
  if (!text) return std::unexpected(Error::http(text.error()));
  const std::uint16_t status = (*response)->status();
  if (auto refused = error_in_success(status, *text, meta.request_id))
    return std::unexpected(without_key(std::move(*refused), client));
  if (auto problem = decode(*text)) {
    // Here a decoding failure is of kind Http, while send_with_retry reports kind Json; callers
    // that test the kind depend on the difference.
    return std::unexpected(Error::http("error decoding response body: " + not_understood_text(status, *text)));
  }
  return meta;
}

namespace {

std::expected<OpenedStream, Error> open_stream(const TrellionClient& client, std::string_view path, std::string body,
                                               std::optional<std::chrono::milliseconds> idle, std::stop_token stop) {
  TransportRequest request = base_request(client, "POST", path);
  request.headers.push_back({"content-type", "application/json"});
  request.headers.push_back({"Accept", "text/event-stream"});
  request.body = std::move(body);
  request.stop = std::move(stop);
  // With an idle limit the client's total timeout is replaced by zero, so a long stream is not
  // measured against it. Without one, the client's timeout stays in force.
  if (idle) {
    request.idle_timeout = idle;
    request.timeout = std::chrono::milliseconds(0);
  }
  auto response = client.transport().send(std::move(request));
  if (!response) return std::unexpected(Error::http(response.error()));
  ResponseMeta meta = ResponseMeta::from_headers((*response)->headers());
  if (!is_success((*response)->status()))
    return std::unexpected(without_key(read_api_error(**response, meta.request_id), client));
  // A success status is not yet proof of an event stream, as the body has not been looked at.
  return OpenedStream{std::move(*response), std::move(meta)};
}

}  // namespace

std::expected<OpenedStream, Error> open_event_stream(const TrellionClient& client, std::string_view path,
                                                     std::string body, std::stop_token stop) {
  return open_stream(client, path, std::move(body), std::nullopt, std::move(stop));
}

std::expected<OpenedStream, Error> open_event_stream_idle(const TrellionClient& client, std::string_view path,
                                                          std::string body, std::chrono::milliseconds idle,
                                                          std::stop_token stop) {
  return open_stream(client, path, std::move(body), idle, std::move(stop));
}

std::expected<std::string, Error> checked_body(std::string encoded) {
  if (!kestrune::base::is_valid_utf8(encoded)) return std::unexpected(Error::json("request text is not valid UTF-8"));
  return encoded;
}

// Always returns an error, so it is meant for a success body already found unusable: a refusal
// inside it is reported as such, anything else as not understood.
Error refused_success(const TrellionClient& client, std::uint16_t status, std::string_view body,
                      std::string_view request_id) {
  if (auto refused = error_in_success(status, body, request_id)) return without_key(std::move(*refused), client);
  return Error::json(not_understood_text(status, body));
}

Error read_api_error(TransportResponse& response, std::string_view request_id) {
  // Consumes the body, so it can be called only once per response. If reading fails, the error is
  // built from the status and an empty message.
  std::string text = read_text(response).value_or("");
  return parse_api_error(response.status(), text, request_id);
}

std::string encode_path_segment(std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  // Dots are normally left alone, but a segment made only of dots is escaped, because URL handling
  // resolves "." and ".." as path steps: ".." becomes "%2E%2E", while "a.b" is unchanged.
  if (!value.empty() && value.find_first_not_of('.') == std::string_view::npos) {
    std::string dots;
    for (std::size_t i = 0; i < value.size(); ++i) dots += "%2E";
    return dots;
  }
  std::string encoded;
  encoded.reserve(value.size());
  for (char c : value) {
    // Made unsigned first, because a negative char would give a wrong index into hex. A space
    // becomes "%20", and "é" in UTF-8 becomes "%C3%A9".
    auto byte = static_cast<unsigned char>(c);
    bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                      byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (unreserved) {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(hex[byte >> 4]);
      encoded.push_back(hex[byte & 0xF]);
    }
  }
  return encoded;
}

}  // namespace trellion::sdk
