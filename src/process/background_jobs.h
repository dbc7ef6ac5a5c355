#pragma once
// Self-contained jobs that run an outside program on the runtime's blocking pool, so that a
// command's task waits on a future instead of holding a worker while the program runs.

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/child_process.h"

namespace kestrune::process {

// A version probe that hangs (a tool waiting on the network, a licence prompt) is given up.
inline constexpr std::chrono::milliseconds kProbeTimeout = std::chrono::seconds(15);
// Version output is short; anything beyond this is not needed to read a version.
inline constexpr std::size_t kProbeOutputCap = 64 * 1024;

// Turns a program's trimmed standard output into the version text.
using ParseRule = std::string (*)(std::string_view trimmed_output);

struct ProbeDescription {
  std::string display_name;
  std::string program;
  std::vector<std::string> args;
  ParseRule parse = nullptr;
  std::chrono::milliseconds timeout = kProbeTimeout;
};

struct InstalledTool {
  std::string display_name;
  std::string version;

  bool operator==(const InstalledTool&) const = default;
};

// Absent when the tool is missing, fails, or prints nothing on standard output.
using ProbeResult = std::optional<InstalledTool>;

// Runs `program` with `args` (standard input empty) and returns its standard output decoded as
// UTF-8 (invalid sequences replaced) and trimmed; absent when it cannot be started, does not
// exit with status 0 within `timeout`, or prints only white space. Standard error is ignored.
std::optional<std::string> run_and_capture(std::string_view program, const std::vector<std::string>& args,
                                           std::chrono::milliseconds timeout);

// run_and_capture of the probe's program, then its parse rule.
ProbeResult probe_tool_version(const ProbeDescription& probe);

// probe_tool_version on the blocking pool.
std::future<ProbeResult> start_probe(ProbeDescription probe);

}  // namespace kestrune::process
