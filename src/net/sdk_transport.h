#pragma once
// The maker's service client over this HTTP layer.

#include <expected>
#include <memory>
#include <string>

#include "net/http_client.h"
#include "trellion/sdk/client.h"

namespace kestrune::net {

// The service client's HTTP exchange, carried by `client` (its pool and proxies).
std::shared_ptr<trellion::sdk::HttpTransport> make_sdk_transport(HttpClient client = HttpClient());

// A service client with its own connection pool: the default base URL and 60 seconds with this
// key, or the given configuration. A key that a header cannot hold is refused.
std::expected<trellion::sdk::TrellionClient, trellion::sdk::Error> make_trellion_client(std::string api_key);
std::expected<trellion::sdk::TrellionClient, trellion::sdk::Error> make_trellion_client(
    trellion::sdk::ClientConfig config, trellion::sdk::ClientHooks hooks = {});

}  // namespace kestrune::net
