#pragma once
// Files kept on Anthropic's Files interface (what hosted skills produce), fetched into the
// media gallery as document items.

#include <expected>
#include <string>
#include <string_view>

#include "records/records.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::hosted_skills {

struct GalleryDownloadResult {
  std::string gallery_id;
  std::string file_path;
};
inline auto describe(records::For<GalleryDownloadResult> r) {
  return r.record("GalleryDownloadResult", r.required("galleryId", &GalleryDownloadResult::gallery_id),
                  r.required("filePath", &GalleryDownloadResult::file_path));
}

// The gallery format of a file name's extension (lower-cased): pdf, xlsx, docx, pptx, csv, txt,
// else bin.
std::string file_format(std::string_view filename);
// The name without every trailing "." + format (case-sensitive).
std::string file_title(std::string_view filename, std::string_view format);

// Streams the file's content into "media/{uuid}.{format}" (through a temporary file renamed when
// complete) and records one document entry.
std::expected<GalleryDownloadResult, std::string> download_to_gallery(const state::AppState& state,
                                                                      const shell::AppHandle& app,
                                                                      const std::string& file_id,
                                                                      const std::string& filename);

}  // namespace kestrune::commands::hosted_skills
