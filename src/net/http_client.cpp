#include "net/http_client.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>

#include "base/address_user_info.h"
#include "net/transfer.h"

namespace kestrune::net {
namespace {

// Origin and path only: query strings may carry keys, and the user information a login.
std::string loggable(std::string_view url) {
  std::string shown = base::hide_address_user_info(url);
  shown.resize(std::min(shown.find_first_of("?#"), shown.size()));
  return shown;
}

// Never destroyed: a detached task may still send while the process exits.
std::shared_ptr<spdlog::logger> logger() {
  static const auto* instance = [] {
    auto existing = spdlog::get("kestrune_lib::net");
    return new std::shared_ptr<spdlog::logger>(existing ? existing
                                                        : spdlog::default_logger()->clone("kestrune_lib::net"));
  }();
  return *instance;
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
  // What came with the headers is taken over rather than copied; the buffer is sized once.
  std::string body = transfer_->take_received();
  if (const auto length = content_length()) {
    const auto wanted = static_cast<std::size_t>(std::min(*length, detail::kMostReservedBody)) + detail::kBodySlack;
    if (body.capacity() < wanted) body.reserve(wanted);
  }
  auto read = transfer_->read_each([&](std::string_view piece) {
    body.append(piece);
    return true;
  });
  if (!read) return std::unexpected(read.error());
  return body;
}

std::expected<void, Error> ResponseStream::read_each(const std::function<bool(std::string_view)>& sink) {
  return transfer_->read_each(sink);
}

std::optional<std::uint64_t> ResponseStream::content_length() const {
  return detail::announced_length(transfer_->headers());
}

HttpClient::HttpClient(ClientOptions options)
    : options_(std::move(options)), pool_(std::make_shared<detail::LanePool>(options_.max_idle_lanes)) {}

std::expected<ResponseStream, Error> HttpClient::open(Request request) const {
  std::string method = request.method;
  std::string target = loggable(request.url);
  detail::TransferSettings settings{options_.timeout, options_.idle_timeout, options_.default_headers,
                                    options_.ca_file};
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

std::expected<ReadResponse, Error> HttpClient::read(Request request) const {
  auto stream = open(std::move(request));
  if (!stream) return std::unexpected(stream.error());
  ReadResponse response;
  response.status = stream->status();
  response.headers = stream->headers();
  if (auto body = stream->read_all()) response.body = std::move(*body);
  else response.unread = std::move(body.error());
  return response;
}

}  // namespace kestrune::net
