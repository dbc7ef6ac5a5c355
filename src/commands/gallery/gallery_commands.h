/*
 * Declares the argument records the page's commands decode into and the functions that do the
 * work. Each record has a describe overload beside it that pairs its keys with its members; the
 * handlers take the records as parameters and pass the fields on. Failures travel as message text
 * in std::expected, which lets a handler return a function's result unchanged.
 */
#pragma once
// The gallery page's commands: their argument records and bodies over the store.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/gallery/gallery_store.h"
#include "records/json_string.h"
#include "records/records.h"

namespace kestrune::commands::gallery {

// `format` becomes the media file's extension, so the store accepts only ASCII letters and digits:
// "png" passes, "tar.gz" is refused.
struct SaveToGalleryArgs {
  std::string base64_data;
  std::string format;
  std::string media_type;
  std::string prompt;
  std::optional<std::string> revised_prompt;
  std::string provider;
  std::string model;
  // The zero serves records built in code; the key itself is required from the page.
  std::uint64_t processing_time_ms = 0;
};
// The key strings are the contract with the page, as "base64Data" is for base64_data. A member can
// be renamed freely, a key only together with its senders.
inline auto describe(records::For<SaveToGalleryArgs> r) {
  using A = SaveToGalleryArgs;
  return r.record("SaveToGalleryArgs", r.required("base64Data", &A::base64_data), r.required("format", &A::format),
                  r.required("mediaType", &A::media_type), r.required("prompt", &A::prompt),
                  r.optional("revisedPrompt", &A::revised_prompt), r.required("provider", &A::provider),
                  r.required("model", &A::model), r.required("processingTimeMs", &A::processing_time_ms));
}

// Shared by the commands that act on one item: delete, load, path and share.
struct GalleryIdArgs {
  std::string id;
};
inline auto describe(records::For<GalleryIdArgs> r) {
  return r.record("GalleryIdArgs", r.required("id", &GalleryIdArgs::id));
}

// Shared by the batch delete and the ZIP export. For the delete, an empty list drops no record and
// gives 0.
struct GalleryIdsArgs {
  std::vector<std::string> ids;
};
inline auto describe(records::For<GalleryIdsArgs> r) {
  return r.record("GalleryIdsArgs", r.required("ids", &GalleryIdsArgs::ids));
}

struct ExportGalleryItemArgs {
  std::string id;
  std::string destination_path;
};
inline auto describe(records::For<ExportGalleryItemArgs> r) {
  return r.record("ExportGalleryItemArgs", r.required("id", &ExportGalleryItemArgs::id),
                  r.required("destinationPath", &ExportGalleryItemArgs::destination_path));
}

// Neither field is read, as the handler refuses every call.
struct ShareFilePathArgs {
  std::string path;
  std::string mime;
};
inline auto describe(records::For<ShareFilePathArgs> r) {
  return r.record("ShareFilePathArgs", r.required("path", &ShareFilePathArgs::path),
                  r.required("mime", &ShareFilePathArgs::mime));
}

// Two caller paths and no item id, so this command needs no gallery record.
struct CopyFileToArgs {
  std::string src_path;
  std::string dst_path;
};
inline auto describe(records::For<CopyFileToArgs> r) {
  return r.record("CopyFileToArgs", r.required("srcPath", &CopyFileToArgs::src_path),
                  r.required("dstPath", &CopyFileToArgs::dst_path));
}

// The last part of the path also supplies the new item's extension, media type and prompt.
struct ImportGalleryFileArgs {
  std::string source_path;
};
inline auto describe(records::For<ImportGalleryFileArgs> r) {
  return r.record("ImportGalleryFileArgs", r.required("sourcePath", &ImportGalleryFileArgs::source_path));
}

// The answer of both share commands, kept in one place so that they agree.
inline constexpr std::string_view kShareUnavailable = "Share is only available on mobile";

// Takes its arguments by value so the handler can move them in. The result is the record as it was
// added to the index.
std::expected<GalleryItem, std::string> save_to_gallery(const shell::AppHandle& app, SaveToGalleryArgs args);
std::expected<void, std::string> delete_gallery_item(const shell::AppHandle& app, const std::string& id);
// The number of records removed; a record whose file could not be removed stays listed.
std::expected<std::uint64_t, std::string> delete_gallery_items(const shell::AppHandle& app,
                                                               const std::vector<std::string>& ids);
// The result is already a quoted JSON string, so it must not be quoted again.
std::expected<records::JsonString, std::string> load_gallery_media(const shell::AppHandle& app, const std::string& id);
std::expected<void, std::string> export_gallery_item(const shell::AppHandle& app, const std::string& id,
                                                     const std::string& destination_path);
std::expected<void, std::string> copy_file_to(const std::string& src_path, const std::string& dst_path);

}  // namespace kestrune::commands::gallery
