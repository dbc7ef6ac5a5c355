#pragma once
// The shared reads of AppState that route xAI-style calls and the maker's service: with
// `use_trellion` on and a maker key present, calls go to the maker's service with the maker's
// key; otherwise to xAI directly with the xAI key. Each takes one cell's lock at a time and
// hands back copies.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "state/app_state.h"
#include "trellion/sdk/client.h"

namespace kestrune::state {

inline constexpr std::string_view xai_base_url = "https://api.x.ai/v1";

struct Credentials {
  std::string api_key;
  std::string base_url;
  bool operator==(const Credentials&) const = default;
};

// The xAI key with xAI's endpoint, or "XAI_API_KEY not set — use Trellion mode or provide a
// direct xAI key".
std::expected<Credentials, std::string> xai_credentials(const AppState& state);

// The maker's key with the maker's endpoint in managed mode, else xai_credentials.
std::expected<Credentials, std::string> xai_or_trellion_credentials(const AppState& state);

// The maker's client when managed mode is on and a client has been built.
std::optional<::trellion::sdk::TrellionClient> active_trellion_client(const AppState& state);

// Drops a pending artifact transfer; its waiter wakes and sees the transfer closed.
void remove_pending_transfer(const SharedMap<TransferResponder, std::mutex>& transfers, const std::string& id);

}  // namespace kestrune::state
