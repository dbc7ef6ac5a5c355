#pragma once
// Version-4 UUIDs from the operating system's random source: result ids, session ids and
// temporary names.

#include <array>
#include <cstdint>
#include <string>

namespace kestrune::base {

// 16 bytes from the operating system's random source with the version and variant bits set.
// Throws std::runtime_error when the system has no random source at all.
std::array<std::uint8_t, 16> uuid_v4_bytes();

// The 36-character lower-case hyphenated form of a new version-4 UUID.
std::string uuid_v4_text();

}  // namespace kestrune::base
