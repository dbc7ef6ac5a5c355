#include "net/http_client.h"

#include <spdlog/spdlog.h>

#include "net/transfer.h"

namespace kestrune::net {
namespace {

// Origin and path only: query strings may carry keys.
std::string loggable(std::string_view url) {
  return std::string(url.substr(0, url.find_first_of("?#")));
}

std::shared_ptr<spdlog::logger> logger() {
  static auto instance = [] {
    auto existing = spdlog::get("kestrune_lib::net");
    return existing ? existing : spdlog::default_logger()->clone("kestrune_lib::net");
  }();
  return instance;
}

}  // namespace

ResponseStream::ResponseStream(std::unique_ptr<detail::Transfer> transfer) : transfer_(std::move(transfer)) {}
ResponseStream::ResponseStream(ResponseStream&&) noexcept = default;
ResponseStream& ResponseStream::operator=(ResponseStream&&) noexcept = default;
ResponseStream::~ResponseStream() = default;

int ResponseStream::status() const { return transfer_->status(); }
const Headers& ResponseStream::headers() const { return transfer_->headers(); }
std::optional<std::string_view> ResponseStream::header(std::string_view name) const {
  return find_header(transfer_->headers(), name);
}

std::expected<std::optional<std::string>, Error> ResponseStream::next_chunk() {
  return transfer_->next_chunk();
}

std::expected<std::string, Error> ResponseStream::read_all() {
  std::string body;
  while (true) {
    auto chunk = transfer_->next_chunk();
    if (!chunk) return std::unexpected(chunk.error());
    if (!*chunk) return body;
    body += **chunk;
  }
}

HttpClient::HttpClient(ClientOptions options)
    : options_(std::move(options)), pool_(std::make_shared<detail::LanePool>(options_.max_idle_lanes)) {}

std::expected<ResponseStream, Error> HttpClient::open(Request request) const {
  std::string method = request.method;
  std::string target = loggable(request.url);
  detail::TransferSettings settings{options_.timeout, options_.idle_timeout, options_.default_headers};
  auto transfer = detail::Transfer::start(pool_, std::move(request), settings);
  if (!transfer) {
    logger()->debug("[http] {} {} not sent: {}", method, target, transfer.error().message);
    return std::unexpected(transfer.error());
  }
  if (auto headers = (*transfer)->wait_for_headers(); !headers) {
    logger()->debug("[http] {} {} failed: {}", method, target, headers.error().message);
    return std::unexpected(headers.error());
  }
  logger()->debug("[http] {} {} -> {}", method, target, (*transfer)->status());
  return ResponseStream(std::move(*transfer));
}

std::expected<Response, Error> HttpClient::send(Request request) const {
  auto stream = open(std::move(request));
  if (!stream) return std::unexpected(stream.error());
  auto body = stream->read_all();
  if (!body) return std::unexpected(body.error());
  return Response{stream->status(), stream->headers(), std::move(*body)};
}

}  // namespace kestrune::net
