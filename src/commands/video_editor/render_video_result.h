#pragma once
// The answer of "render_video".

#include <string>

#include "records/records.h"

namespace kestrune::commands::video_editor {

struct RenderVideoResult {
  std::string gallery_id;  // "galleryId": the gallery item holding the rendered video
};
inline auto describe(records::For<RenderVideoResult> r) {
  return r.record("RenderVideoResult", r.required("galleryId", &RenderVideoResult::gallery_id));
}

}  // namespace kestrune::commands::video_editor
