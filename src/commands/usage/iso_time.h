#pragma once
// UTC time stamps in the form YYYY-MM-DDTHH:MM:SSZ, as usage and telemetry rows carry them.

#include <chrono>
#include <string>

namespace kestrune::commands::usage {

// Whole seconds of `when`; a time before 1970 counts as 1970-01-01T00:00:00Z.
std::string format_iso8601(std::chrono::system_clock::time_point when);

// The current time in that form.
std::string now_iso8601();

}  // namespace kestrune::commands::usage
