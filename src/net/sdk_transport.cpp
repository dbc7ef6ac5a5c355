#include "net/sdk_transport.h"

namespace kestrune::net {

namespace sdk = trellion::sdk;

namespace {

class SdkResponse final : public sdk::TransportResponse {
 public:
  explicit SdkResponse(ResponseStream stream) : stream_(std::move(stream)) {
    for (const auto& header : stream_.headers()) headers_.push_back({header.name, header.value});
  }
  std::uint16_t status() const override { return static_cast<std::uint16_t>(stream_.status()); }
  const sdk::HeaderFields& headers() const override { return headers_; }
  std::expected<std::optional<std::string>, std::string> next_chunk() override {
    auto chunk = stream_.next_chunk();
    if (!chunk) return std::unexpected(chunk.error().message);
    return std::move(*chunk);
  }

 private:
  ResponseStream stream_;
  sdk::HeaderFields headers_;
};

class SdkTransport final : public sdk::HttpTransport {
 public:
  explicit SdkTransport(HttpClient client) : client_(std::move(client)) {}

  std::expected<std::unique_ptr<sdk::TransportResponse>, std::string> send(sdk::TransportRequest request) override {
    Request out;
    out.method = std::move(request.method);
    out.url = std::move(request.url);
    for (auto& header : request.headers) out.headers.push_back({std::move(header.name), std::move(header.value)});
    out.body = std::move(request.body);
    if (request.file) {
      out.form.push_back({std::move(request.file->field), std::move(request.file->bytes),
                          std::move(request.file->filename), std::move(request.file->content_type)});
    }
    if (request.timeout.count() > 0) out.timeout = request.timeout;
    out.stop = std::move(request.stop);
    auto stream = client_.open(std::move(out));
    if (!stream) return std::unexpected(stream.error().message);
    return std::make_unique<SdkResponse>(std::move(*stream));
  }

 private:
  HttpClient client_;
};

}  // namespace

std::shared_ptr<trellion::sdk::HttpTransport> make_sdk_transport(HttpClient client) {
  return std::make_shared<SdkTransport>(std::move(client));
}

std::expected<sdk::TrellionClient, sdk::Error> make_trellion_client(std::string api_key) {
  return sdk::TrellionClient::create(std::move(api_key), make_sdk_transport());
}

std::expected<sdk::TrellionClient, sdk::Error> make_trellion_client(sdk::ClientConfig config, sdk::ClientHooks hooks) {
  return sdk::TrellionClient::with_config(std::move(config), make_sdk_transport(), std::move(hooks));
}

}  // namespace kestrune::net
