#pragma once
// The HTTP exchange the service client needs, as a small interface. The application hands the
// client an implementation over its own HTTP layer, tests may hand it another; this library
// itself carries no HTTP code.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace trellion::sdk {

struct HeaderField {
  std::string name{};
  std::string value{};
};
using HeaderFields = std::vector<HeaderField>;

// The first value of a header, its name compared without regard to ASCII case.
std::optional<std::string_view> first_header(const HeaderFields& headers, std::string_view name);

// The single file part of a multipart form body.
struct FilePart {
  std::string field{};
  std::string filename{};
  std::string content_type{};
  std::string bytes{};
};

struct TransportRequest {
  std::string method{};
  std::string url{};
  HeaderFields headers{};
  std::string body{};
  std::optional<FilePart> file{};  // when set the body is a multipart form holding this part
  std::chrono::milliseconds timeout{0};  // whole exchange, until the last body byte
  // Longest stretch without a byte in either direction. When set, a `timeout` of 0 means the
  // exchange as a whole has no limit: a stream may last as long as it keeps moving.
  std::optional<std::chrono::milliseconds> idle_timeout{};
  std::stop_token stop{};
};

class TransportResponse {
 public:
  virtual ~TransportResponse() = default;
  virtual std::uint16_t status() const = 0;
  virtual const HeaderFields& headers() const = 0;
  // The next piece of the body as it arrives; nothing at its end. A failure (a cut connection,
  // the time-out) is the transport's description.
  virtual std::expected<std::optional<std::string>, std::string> next_chunk() = 0;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Sends the request and returns once the status and headers are in; the transport's
  // description when nothing usable came back (refused, invalid header, time-out...).
  virtual std::expected<std::unique_ptr<TransportResponse>, std::string> send(TransportRequest request) = 0;
};

// The whole remaining body.
std::expected<std::string, std::string> read_body(TransportResponse& response);

}  // namespace trellion::sdk
