#pragma once
// Random values for sign-ins and reports: bytes for PKCE, state and nonce, and version-4 UUIDs
// from the operating system's random source.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kestrune::commands::auth {

// Fills the first min(count, 32) bytes of `out` from a SHA-256 over the clock, the process
// id, the buffer's address and a fresh version-4 UUID.
void random_bytes(std::span<std::uint8_t> out, std::size_t count);

// 16 bytes from the operating system's random source with the version and variant bits set.
std::array<std::uint8_t, 16> uuid_v4_bytes();
// The 36-character lower-case hyphenated form of a new version-4 UUID.
std::string uuid_v4_text();

}  // namespace kestrune::commands::auth
