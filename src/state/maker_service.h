#pragma once
// Where the maker's AI service lives. Every client of the service (the SDK client, the routed
// xAI-style calls, billing, sign-in, voice, retrieval, chat relays) reads this one setting, so a
// deployment that points KESTRUNE_TRELLION_AI_BASE_URL elsewhere is never half obeyed.

#include <expected>
#include <string>

#include "trellion/sdk/client.h"
#include "trellion/sdk/error.h"

namespace kestrune::state {

// KESTRUNE_TRELLION_AI_BASE_URL when set and not empty, else the service's public address; no
// trailing slash either way (callers append their own paths).
std::string maker_service_base_url();

// The SDK client for this key, aimed at maker_service_base_url(). Refuses a key no header can
// carry, as the SDK does.
std::expected<::trellion::sdk::TrellionClient, ::trellion::sdk::Error> make_maker_client(std::string api_key);

}  // namespace kestrune::state
