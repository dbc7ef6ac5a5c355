#pragma once
// The service client carried by the program's HTTP layer (src/net).

#include <expected>
#include <memory>
#include <string>

#include "net/http_client.h"
#include "trellion/sdk/client.h"

namespace trellion::sdk {

// The service client's HTTP exchange, carried by `client` (its pool and proxies).
std::shared_ptr<HttpTransport> make_net_transport(kestrune::net::HttpClient client = kestrune::net::HttpClient());

// A service client with its own connection pool: the default base URL and 60 seconds with this
// key, or the given configuration. A key that a header cannot hold is refused.
std::expected<TrellionClient, Error> make_trellion_client(std::string api_key);
std::expected<TrellionClient, Error> make_trellion_client(ClientConfig config, ClientHooks hooks = {});

}  // namespace trellion::sdk
