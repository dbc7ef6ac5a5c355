#pragma once
// The maker's service key together with its client: the pair changes as one step for callers.

#include <expected>
#include <string>

#include "state/app_state.h"

namespace kestrune::commands::keys {

// Builds a client from `key` and, only when the client accepts it, stores the key and then the
// client (one lock at a time). A key that cannot stand in a header is refused with the client's
// error text and changes nothing. The managed-mode switch is left as it is.
std::expected<void, std::string> set_trellion_key(state::AppState& state, const std::string& key);

// Empties the client, then the key, then switches managed mode off. Cannot fail.
void clear_trellion_key(state::AppState& state);

}  // namespace kestrune::commands::keys
