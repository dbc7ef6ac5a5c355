/*
 * Resolves the service's address anew on each call and passes it with the key to the SDK's
 * factory, whose error goes back to the caller unchanged.
 */
#include "state/maker_service.h"

#include "base/utf8.h"
#include "trellion/sdk/net_transport.h"

namespace kestrune::state {

std::string maker_service_base_url() {
  std::string address(::trellion::sdk::default_base_url);
  if (auto value = base::utf8_env("KESTRUNE_TRELLION_AI_BASE_URL"); value && !value->empty()) address = *value;
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

std::expected<::trellion::sdk::TrellionClient, ::trellion::sdk::Error> make_maker_client(std::string api_key) {
  ::trellion::sdk::ClientConfig config;
  config.api_key = std::move(api_key);
  config.base_url = maker_service_base_url();
  return ::trellion::sdk::make_trellion_client(std::move(config));
}

}  // namespace kestrune::state
