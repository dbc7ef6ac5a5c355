#include "commands/keys/maker_key.h"

#include "state/maker_service.h"

namespace kestrune::commands::keys {

std::expected<void, std::string> set_trellion_key(state::AppState& state, const std::string& key) {
  // The client is built first so that a key no header can carry is refused before any slot
  // changes; the refusal text names the fault, never the key.
  auto client = state::make_maker_client(key);
  if (!client) return std::unexpected(client.error().text());
  state.tai_api_key->set(key);
  state.trellion_client->set(std::make_shared<const ::trellion::sdk::TrellionClient>(std::move(*client)));
  return {};
}

void clear_trellion_key(state::AppState& state) {
  state.trellion_client->set(nullptr);
  state.tai_api_key->set(std::nullopt);
  state.use_trellion->set(false);
}

}  // namespace kestrune::commands::keys
