#pragma once
// The media gallery: files in "gallery/media" under the data folder and one GalleryItem per line
// of "gallery/index.jsonl". Every operation reads the index afresh; appends and rewrites take
// one process-wide lock so that jobs finishing together never interleave their lines or lose a
// record between a delete's read and its rewrite.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "commands/gallery/gallery_item.h"
#include "shell/app_handle.h"

namespace kestrune::commands::gallery {

// What a producer says about new media.
struct MediaDetails {
  std::string media_type;  // "image", "video" or "audio"
  std::string format;      // file extension without the dot
  std::string prompt;
  std::optional<std::string> revised_prompt;
  std::string provider;
  std::string model;
  std::uint64_t processing_time_ms = 0;
};

// The canonical gallery folder (made with its "media" folder when missing).
std::expected<std::filesystem::path, std::string> dir(const shell::AppHandle& app);

// Every readable record in file order; never fails.
std::vector<GalleryItem> load_index(const shell::AppHandle& app);

// Appends one line, written in one piece.
std::expected<void, std::string> append_index(const shell::AppHandle& app, const GalleryItem& item);

// Rewrites the index keeping the records `keep` accepts and every line that does not decode;
// answers the records dropped. The new index replaces the old by rename. An index that exists
// but cannot be read is left alone and the call fails.
std::expected<std::vector<GalleryItem>, std::string> rewrite_index(
    const shell::AppHandle& app, const std::function<bool(const GalleryItem&)>& keep);

// Decodes `base64_data`, writes it as "media/{id}.{format}" (a PNG gains its prompt as a text
// chunk) and appends the record.
std::expected<GalleryItem, std::string> save_base64(const shell::AppHandle& app, std::string_view base64_data,
                                                    const MediaDetails& details);
// The same; the name the commands and agent tools use.
std::expected<GalleryItem, std::string> save_media(const shell::AppHandle& app, std::string_view base64_data,
                                                   const MediaDetails& details);

// Records a file its producer already wrote into the media folder under `file_name` (one plain
// name). The record's id is fresh; `details.revised_prompt` is not stored.
std::expected<GalleryItem, std::string> register_file(const shell::AppHandle& app, std::string_view file_name,
                                                      const MediaDetails& details, std::uint64_t file_size);

// A file copied into the gallery from anywhere.
struct ImportedFile {
  std::string gallery_id;
  std::string file_path;
};
inline auto describe(records::For<ImportedFile> r) {
  return r.record("ImportedGalleryFile", r.required("galleryId", &ImportedFile::gallery_id),
                  r.required("filePath", &ImportedFile::file_path));
}
// Copies the regular file at `source_path` ("~" expanded, links resolved) into the media folder
// under a fresh name and records it: format and media type from its extension, prompt from its
// stem, provider "local", model "import". A copy whose path is not UTF-8 stays, recorded, and the
// answer is "Invalid path encoding".
std::expected<ImportedFile, std::string> import_file(const shell::AppHandle& app, std::string_view source_path);

// All records, newest first (records of the same second keep their index order).
std::vector<GalleryItem> list_items(const shell::AppHandle& app);

// The first record with this id, or "Gallery item not found: {id}".
std::expected<GalleryItem, std::string> find_item(const shell::AppHandle& app, std::string_view id);

// The absolute path of the item's file (not checked for existence); "Invalid path encoding" when
// it is not UTF-8.
std::expected<std::string, std::string> item_path(const shell::AppHandle& app, std::string_view id);

// The file of a record inside the media folder; refuses a filename that is not one plain name.
std::expected<std::filesystem::path, std::string> media_file(const std::filesystem::path& gallery_dir,
                                                             const GalleryItem& item);

// The item's file opened for reading: a regular file whose media folder lies inside the gallery,
// opened without following a link, so a link planted in media/ reaches nothing. The error is the
// cause's text alone.
std::expected<base::UniqueFd, std::string> open_media_file(const std::filesystem::path& gallery_dir,
                                                           const GalleryItem& item);

// Removes the temporary files a save cut short left beside the index and in the media folder;
// run once at start.
void sweep_stale_files(const shell::AppHandle& app);

// One file-name component: not empty, not "." or "..", no "/" or NUL.
bool is_plain_name(std::string_view name);

// A fresh version-4 UUID in lower-case hyphenated form.
std::string new_id();

}  // namespace kestrune::commands::gallery
