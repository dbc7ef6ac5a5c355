#pragma once
// The key commands: store or clear a provider's key, and switch the managed mode of the
// maker's service. Keys stay in memory; nothing here writes one to a log, an event or a file,
// and every answer is null or an error text that never carries the key.

#include <expected>
#include <string>

#include "state/app_state.h"

namespace kestrune::commands::keys {

// "Unknown provider: {}" for a name outside the provider table.
std::expected<void, std::string> set_api_key(state::AppState& state, const std::string& provider,
                                             const std::string& key);
std::expected<void, std::string> clear_api_key(state::AppState& state, const std::string& provider);
// Also serves `set_use_proxy`: one switch under two names.
std::expected<void, std::string> set_use_trellion(state::AppState& state, bool enabled);

}  // namespace kestrune::commands::keys
