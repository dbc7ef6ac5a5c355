#pragma once
// "generate_system_snapshot": a short Markdown report of the machine: operating system, login
// shell, Homebrew prefix, time, installed developer tools with versions, notable PATH folders.

#include <chrono>
#include <string>

#include "commands/system_snapshot/system_snapshot_result.h"

namespace kestrune::commands::system_snapshot {

// uname, sw_vers and brew are asked directly on the command's task; each is given up after this.
inline constexpr std::chrono::milliseconds kHostCommandTimeout = std::chrono::seconds(10);

// `now` in UTC as YYYY-MM-DDTHH:MMZ; a time before 1970 counts as 1970-01-01T00:00Z.
std::string utc_minute_stamp(std::chrono::system_clock::time_point now);
std::string utc_minute_stamp();

// Never fails: missing tools and unset variables fall back as the report describes.
SystemSnapshotResult generate_system_snapshot();

}  // namespace kestrune::commands::system_snapshot
