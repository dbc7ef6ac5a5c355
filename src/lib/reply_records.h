#pragma once
// Replies of commands whose bodies live elsewhere, encoded as compact JSON objects with their
// members in the order declared here.

#include <cstdint>
#include <string>

#include "records/records.h"

namespace kestrune::lib {

// Reply of "render_video".
struct RenderVideoResult {
  std::string gallery_id;  // "galleryId": the gallery item holding the rendered video
};

inline auto describe(records::For<RenderVideoResult> r) {
  return r.record("RenderVideoResult", r.required("galleryId", &RenderVideoResult::gallery_id));
}

// Reply of "generate_system_snapshot".
struct SystemSnapshotResult {
  std::string markdown;         // "markdown": the snapshot as a Markdown document
  std::uint64_t tool_count = 0;  // "toolCount": installed tools listed in it
};

inline auto describe(records::For<SystemSnapshotResult> r) {
  return r.record("SystemSnapshotResult", r.required("markdown", &SystemSnapshotResult::markdown),
                  r.required("toolCount", &SystemSnapshotResult::tool_count));
}

}  // namespace kestrune::lib
