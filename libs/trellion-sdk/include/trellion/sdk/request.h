#pragma once
// The request machinery every operation goes through: the retrying POST and GET, the single
// request, and the reading of a failed reply. This layer works on JSON text; the typed
// operations (trellion/sdk/call.h) put records on top of it.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "trellion/sdk/client.h"
#include "trellion/sdk/error.h"
#include "trellion/sdk/response_meta.h"
#include "trellion/sdk/transport.h"

namespace trellion::sdk {

// Decodes a success body into the caller's record; the decoder's message when it is not one
// (that message goes to the log line only: the error says the status and that the answer was not
// understood).
using BodyDecoder = std::function<std::optional<std::string>(std::string_view body)>;

// Up to four attempts; 429, 502, 503 and 504 are retried after 500, 1000 and 2000 ms unless
// the body is a content refusal. The body text is sent unchanged on every attempt. A triggered
// `stop` ends the attempt in flight and makes no further one.
std::expected<ResponseMeta, Error> post_text_with_retry(const TrellionClient& client, std::string_view path,
                                                        const std::string& body, const BodyDecoder& decode,
                                                        std::stop_token stop = {});
std::expected<ResponseMeta, Error> get_text_with_retry(const TrellionClient& client, std::string_view path,
                                                       const BodyDecoder& decode);

// The body of a request sent once.
struct SingleBody {
  std::string json{};               // sent with content type application/json unless empty
  std::optional<FilePart> file{};   // a multipart form with this one part instead
};

// One attempt, no line: a body that does not decode is the Http error here.
std::expected<ResponseMeta, Error> send_once(const TrellionClient& client, std::string_view method,
                                             std::string_view path, SingleBody body, const BodyDecoder& decode);

// The error a success answer stands for when it is not an answer: the service's error body, else
// that the answer was not understood; the key never reaches its texts.
Error refused_success(const TrellionClient& client, std::uint16_t status, std::string_view body,
                      std::string_view request_id);

// One POST whose success body is handed out as it arrives (the event streams).
struct OpenedStream {
  std::unique_ptr<TransportResponse> response{};
  ResponseMeta meta{};
};
std::expected<OpenedStream, Error> open_event_stream(const TrellionClient& client, std::string_view path,
                                                     std::string body, std::stop_token stop = {});
// The same held open while bytes keep coming: `idle` bounds each silence instead of the
// client's time-out bounding the whole exchange.
std::expected<OpenedStream, Error> open_event_stream_idle(const TrellionClient& client, std::string_view path,
                                                          std::string body, std::chrono::milliseconds idle,
                                                          std::stop_token stop = {});

// An encoded request body as it may be sent: JSON text must be valid UTF-8, so text holding
// other bytes is the Json error and nothing is sent.
std::expected<std::string, Error> checked_body(std::string encoded);

// The Api error of a failed reply: its whole body read as text (empty when unreadable).
Error read_api_error(TransportResponse& response, std::string_view request_id);

// An identifier or query value as one path segment: every byte outside RFC 3986's unreserved
// characters percent-encoded, and a segment of only dots escaped too, so that no value can
// name another path of the service.
std::string encode_path_segment(std::string_view value);

}  // namespace trellion::sdk
