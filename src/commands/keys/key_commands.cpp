#include "commands/keys/key_commands.h"

#include "commands/keys/maker_key.h"
#include "commands/keys/provider_slots.h"

namespace kestrune::commands::keys {
namespace {

std::string unknown_provider(const std::string& provider) { return "Unknown provider: " + provider; }

}  // namespace

std::expected<void, std::string> set_api_key(state::AppState& state, const std::string& provider,
                                             const std::string& key) {
  auto slot = find_provider_slot(provider);
  if (!slot) return std::unexpected(unknown_provider(provider));
  if (slot->is_maker_key()) return set_trellion_key(state, key);
  (state.*(slot->slot))->set(key);
  return {};
}

std::expected<void, std::string> clear_api_key(state::AppState& state, const std::string& provider) {
  auto slot = find_provider_slot(provider);
  if (!slot) return std::unexpected(unknown_provider(provider));
  if (slot->is_maker_key()) {
    clear_trellion_key(state);
  } else {
    (state.*(slot->slot))->set(std::nullopt);
  }
  return {};
}

std::expected<void, std::string> set_use_trellion(state::AppState& state, bool enabled) {
  state.use_trellion->set(enabled);
  return {};
}

}  // namespace kestrune::commands::keys
