#pragma once
// Random bytes for sign-ins and reports: PKCE verifiers, state and nonce. Version-4 UUIDs are
// base::uuid_v4_text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <expected>

namespace kestrune::commands::auth {

// Fills `out` from the operating system's random source (getrandom) alone; for secrets such as
// pairing codes and signing seeds. The error is the system's text.
std::expected<void, std::string> os_random(std::span<std::uint8_t> out);

// Fills the first min(count, 32) bytes of `out` from a SHA-256 over the clock, the process
// id, the buffer's address and a fresh version-4 UUID.
void random_bytes(std::span<std::uint8_t> out, std::size_t count);

}  // namespace kestrune::commands::auth
