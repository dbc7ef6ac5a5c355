#pragma once
// Random bytes for sign-ins and reports: PKCE verifiers, state and nonce. Version-4 UUIDs are
// base::uuid_v4_text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kestrune::commands::auth {

// Fills the first min(count, 32) bytes of `out` from a SHA-256 over the clock, the process
// id, the buffer's address and a fresh version-4 UUID.
void random_bytes(std::span<std::uint8_t> out, std::size_t count);

}  // namespace kestrune::commands::auth
