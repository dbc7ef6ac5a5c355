#pragma once
// The developer tools the system snapshot asks for their versions, and the two rules that turn
// a tool's output into its version text.

#include <future>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "process/background_jobs.h"

namespace kestrune::commands::system_snapshot {

// The text up to the first line break, without the break or a carriage return before it.
std::string first_line_version(std::string_view trimmed_output);

// The whole trimmed output, line breaks included.
std::string whole_output_version(std::string_view trimmed_output);

// The 39 probes, in report order.
std::span<const process::ProbeDescription> tool_probe_table();

// Starts one probe job per row, all at once, and returns their futures in table order.
std::vector<std::future<process::ProbeResult>> spawn_tool_probes(std::span<const process::ProbeDescription> table);

}  // namespace kestrune::commands::system_snapshot
