/*
 * Defines the record of one gallery item and its key mapping, which serves both the index lines on
 * disk and the answers to the page, so a changed key affects both.
 */
#pragma once
// One line of the gallery index, and the form the page receives.

#include <cstdint>
#include <optional>
#include <string>

#include "records/records.h"

namespace kestrune::commands::gallery {

struct GalleryItem {
  std::string id;
  std::string media_type;
  std::string format;
  std::string prompt;
  std::optional<std::string> revised_prompt;
  std::string provider;
  std::string model;
  std::uint64_t file_size = 0;
  // Compared as text when the list is sorted, so all records need the same time format.
  std::string timestamp;
  // A bare name inside the media folder; media_file refuses anything else.
  std::string filename;
  std::uint64_t processing_time_ms = 0;
};
inline auto describe(records::For<GalleryItem> r) {
  using G = GalleryItem;
  return r.record("GalleryItem", r.required("id", &G::id), r.required("mediaType", &G::media_type),
                  r.required("format", &G::format), r.required("prompt", &G::prompt),
                  r.optional("revisedPrompt", &G::revised_prompt), r.required("provider", &G::provider),
                  r.required("model", &G::model), r.required("fileSize", &G::file_size),
                  r.required("timestamp", &G::timestamp), r.required("filename", &G::filename),
                  r.required("processingTimeMs", &G::processing_time_ms));
}

}  // namespace kestrune::commands::gallery
