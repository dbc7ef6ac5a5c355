#pragma once
// The provider names the key commands accept, and the key slot of AppState each one names.

#include <optional>
#include <string_view>

#include "runtime/cell.h"
#include "state/app_state.h"

namespace kestrune::commands::keys {

// A provider's own slot, or the maker's service key ("trellion" and "proxy"), which also
// carries the service client and the managed-mode switch.
struct ProviderSlot {
  runtime::TextSlot state::AppState::*slot = nullptr;  // null for the maker's key
  bool is_maker_key() const { return slot == nullptr; }
};

// The slot named by `provider`, compared byte for byte; nothing for an unknown name.
std::optional<ProviderSlot> find_provider_slot(std::string_view provider);

}  // namespace kestrune::commands::keys
