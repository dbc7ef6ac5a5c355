#pragma once
// The Markdown text of the system snapshot, built from facts gathered beforehand.

#include <optional>
#include <string>
#include <vector>

#include "process/background_jobs.h"

namespace kestrune::commands::system_snapshot {

struct SnapshotFacts {
  std::string os;
  std::string shell;
  std::optional<std::string> homebrew_prefix;
  std::string generated;  // utc_minute_stamp
  std::vector<process::InstalledTool> tools;
  std::vector<std::string> notable_path_entries;
};

// At most this many notable PATH entries are listed; the rest are left out without a note.
inline constexpr std::size_t kMaxListedPathEntries = 20;

std::string snapshot_document(const SnapshotFacts& facts);

}  // namespace kestrune::commands::system_snapshot
