/*
 * Adapts the kestrune::net HTTP client to the transport interface the SDK sends through.
 * NetTransport converts an outgoing request field by field and opens a stream; NetResponse owns
 * that stream and hands out its status, headers and body pieces. Failures of the net layer are
 * reduced to their message text on the way out.
 */
#include "trellion/sdk/net_transport.h"

namespace trellion::sdk {
namespace {

namespace net = kestrune::net;

class NetResponse final : public TransportResponse {
 public:
  explicit NetResponse(net::ResponseStream stream) : stream_(std::move(stream)) {
    // The headers are copied once, from the member because the parameter has been moved from, so
    // headers() can return a reference that lives as long as the response.
    for (const auto& header : stream_.headers()) headers_.push_back({header.name, header.value});
  }
  std::uint16_t status() const override { return static_cast<std::uint16_t>(stream_.status()); }
  const HeaderFields& headers() const override { return headers_; }
  std::expected<std::optional<std::string>, std::string> next_chunk() override {
    // Three outcomes pass through: an error text, an empty optional, or a piece of the body.
    auto chunk = stream_.next_chunk();
    if (!chunk) return std::unexpected(chunk.error().message);
    return std::move(*chunk);
  }

 private:
  net::ResponseStream stream_;
  HeaderFields headers_;
};

class NetTransport final : public HttpTransport {
 public:
  explicit NetTransport(net::HttpClient client) : client_(std::move(client)) {}

  std::expected<std::unique_ptr<TransportResponse>, std::string> send(TransportRequest request) override {
    net::Request out;
    out.method = std::move(request.method);
    out.url = std::move(request.url);
    for (auto& header : request.headers) out.headers.push_back({std::move(header.name), std::move(header.value)});
    out.body = std::move(request.body);
    if (request.file) {
      out.form.push_back({std::move(request.file->field), std::move(request.file->bytes),
                          std::move(request.file->filename), std::move(request.file->content_type)});
    }
    // With an idle limit the total timeout is copied even when it is zero, as event streams with
    // an idle limit set it. Without one, a zero timeout leaves the default of net::Request in
    // place.
    if (request.idle_timeout) {
      out.idle_timeout = request.idle_timeout;
      out.timeout = request.timeout;
    } else if (request.timeout.count() > 0) {
      out.timeout = request.timeout;
    }
    out.stop = std::move(request.stop);
    // The response is returned as soon as the stream is open; the body is pulled later through
    // next_chunk.
    auto stream = client_.open(std::move(out));
    if (!stream) return std::unexpected(stream.error().message);
    return std::make_unique<NetResponse>(std::move(*stream));
  }

 private:
  net::HttpClient client_;
};

}  // namespace

std::shared_ptr<HttpTransport> make_net_transport(net::HttpClient client) {
  return std::make_shared<NetTransport>(std::move(client));
}

std::expected<TrellionClient, Error> make_trellion_client(std::string api_key) {
  // Each call builds a new transport, so clients made here do not share one.
  return TrellionClient::create(std::move(api_key), make_net_transport());
}

std::expected<TrellionClient, Error> make_trellion_client(ClientConfig config, ClientHooks hooks) {
  return TrellionClient::with_config(std::move(config), make_net_transport(), std::move(hooks));
}

}  // namespace trellion::sdk
