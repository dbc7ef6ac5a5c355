#pragma once
// The answer of "generate_system_snapshot".

#include <cstdint>
#include <string>

#include "records/records.h"

namespace kestrune::commands::system_snapshot {

struct SystemSnapshotResult {
  std::string markdown;          // "markdown": the snapshot as a Markdown document
  std::uint64_t tool_count = 0;  // "toolCount": installed tools listed in it
};
inline auto describe(records::For<SystemSnapshotResult> r) {
  return r.record("SystemSnapshotResult", r.required("markdown", &SystemSnapshotResult::markdown),
                  r.required("toolCount", &SystemSnapshotResult::tool_count));
}

}  // namespace kestrune::commands::system_snapshot
