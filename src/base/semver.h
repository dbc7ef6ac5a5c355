#pragma once
// Semantic versions (Semantic Versioning 2.0.0): parsing and precedence.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::base {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // identifiers between "-" and "+"
  std::vector<std::string> build;        // identifiers after "+"; no part in precedence

  std::string to_string() const;
};

std::expected<SemVer, std::string> parse_semver(std::string_view text);

// Precedence: a version with a pre-release part is lower than the same version without one.
std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
inline bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }

}  // namespace kestrune::base
