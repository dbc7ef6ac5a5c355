#pragma once

#include <string_view>

namespace kestrune::app {

// Start-up faults that leave nothing to run: the message goes to standard error and the
// process ends with status 101.
inline constexpr int kFatalExitStatus = 101;
[[noreturn]] void fatal_stop(std::string_view message);

}  // namespace kestrune::app
