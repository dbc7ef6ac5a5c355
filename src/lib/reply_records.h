#pragma once
// Replies of commands whose bodies live elsewhere, encoded as compact JSON objects with their
// members in the order declared here.

#include <cstdint>
#include <string>

namespace kestrune::lib {

// Reply of "render_video".
struct RenderVideoResult {
  std::string gallery_id;  // "galleryId": the gallery item holding the rendered video
};

// Reply of "generate_system_snapshot".
struct SystemSnapshotResult {
  std::string markdown;         // "markdown": the snapshot as a Markdown document
  std::uint64_t tool_count = 0;  // "toolCount": installed tools listed in it
};

}  // namespace kestrune::lib
