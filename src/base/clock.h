#pragma once
// The wall clock as the stores record it.

#include <cstdint>

namespace kestrune::base {

// Milliseconds since the Unix epoch; 0 for a clock set before it.
std::uint64_t now_millis();

}  // namespace kestrune::base
