/*
 * Runs the gallery page's commands on top of the store. A command given an id finds its index
 * record, resolves the gallery folder, and gets the file's path or descriptor from media_file or
 * open_media_file before it touches the file. Deleting removes the file before the record, so a
 * failed removal leaves the item listed and the call can be repeated. copy_file_to works on two
 * caller paths and leaves the index alone.
 */
#include "commands/gallery/gallery_commands.h"

#include <set>
#include <system_error>

#include "base/base64_builder.h"
#include "base/no_follow_file.h"
#include "commands/gallery/user_paths.h"

namespace kestrune::commands::gallery {
namespace fs = std::filesystem;

// The details are moved out of `args`, but the base64 text is only viewed, so `args` has to live
// until save_media returns.
std::expected<GalleryItem, std::string> save_to_gallery(const shell::AppHandle& app, SaveToGalleryArgs args) {
  return save_media(app, args.base64_data,
                    MediaDetails{.media_type = std::move(args.media_type),
                                 .format = std::move(args.format),
                                 .prompt = std::move(args.prompt),
                                 .revised_prompt = std::move(args.revised_prompt),
                                 .provider = std::move(args.provider),
                                 .model = std::move(args.model),
                                 .processing_time_ms = args.processing_time_ms});
}

// An unknown id is an error here, whereas delete_gallery_items passes over it.
std::expected<void, std::string> delete_gallery_item(const shell::AppHandle& app, const std::string& id) {
  auto item = find_item(app, id);
  if (!item) return std::unexpected(item.error());
  const auto folder = dir(app);
  if (!folder) return std::unexpected(folder.error());
  auto file = media_file(*folder, *item);
  if (!file) return std::unexpected(file.error());
  std::error_code status_error;
  // symlink_status looks at the entry itself, so a link whose target is gone still counts as
  // present and is removed. A file that is already missing does not stop the record from being
  // dropped.
  if (fs::exists(fs::symlink_status(*file, status_error))) {
    std::error_code removed;
    fs::remove(*file, removed);
    if (removed) return std::unexpected("Failed to delete file: " + removed.message());
  }
  // The predicate says which records to keep, not which to drop.
  auto rewritten = rewrite_index(app, [&](const GalleryItem& record) { return record.id != id; });
  if (!rewritten) return std::unexpected(rewritten.error());
  return {};
}

// One file's failure does not end the batch. With ids a, b and x, where b's file cannot be removed
// and x is not listed, file_stays becomes {b}, only a's record is dropped, and the result is 1 if
// each id is listed once.
std::expected<std::uint64_t, std::string> delete_gallery_items(const shell::AppHandle& app,
                                                               const std::vector<std::string>& ids) {
  const std::set<std::string, std::less<>> wanted(ids.begin(), ids.end());
  const auto folder = dir(app);
  if (!folder) return std::unexpected(folder.error());
  // Files go first; a record whose file stays keeps its line, so no file is left unlisted.
  std::set<std::string, std::less<>> file_stays;
  for (const auto& item : load_index(app)) {
    if (!wanted.contains(item.id)) continue;
    auto file = media_file(*folder, item);
    if (!file) {
      // A stored name that media_file refuses leads to no removable file, so its record stays too.
      file_stays.insert(item.id);
      continue;
    }
    std::error_code status_error;
    // With the file already gone, the id stays out of file_stays and the record is dropped below.
    if (!fs::exists(fs::symlink_status(*file, status_error))) continue;
    std::error_code removed;
    fs::remove(*file, removed);
    if (removed) file_stays.insert(item.id);
  }
  // rewrite_index reads the index again under its lock, so a record appended since the loop above
  // is seen here and kept unless its id was asked for.
  auto dropped = rewrite_index(app, [&](const GalleryItem& record) {
    return !wanted.contains(record.id) || file_stays.contains(record.id);
  });
  if (!dropped) return std::unexpected(dropped.error());
  return dropped->size();
}

std::expected<records::JsonString, std::string> load_gallery_media(const shell::AppHandle& app,
                                                                   const std::string& id) {
  auto item = find_item(app, id);
  if (!item) return std::unexpected(item.error());
  const auto folder = dir(app);
  if (!folder) return std::unexpected(folder.error());
  // The descriptor is read rather than the path, so the bytes come from the very file that passed
  // the checks, even if the name is replaced meanwhile.
  auto opened = open_media_file(*folder, *item);
  if (!opened) return std::unexpected("Failed to read gallery file: " + opened.error());
  // The file is encoded piece by piece between the quotes of the answer: base64 needs no escape.
  base::Base64Builder text("\"", 0, 1);
  // The error is an errno number, hence the generic category for its text.
  if (auto read = text.append_file(opened->get()); !read) {
    return std::unexpected("Failed to read gallery file: " +
                           std::error_code(read.error(), std::generic_category()).message());
  }
  return records::JsonString::adopt(std::move(text).finish("\""));
}

std::expected<void, std::string> export_gallery_item(const shell::AppHandle& app, const std::string& id,
                                                     const std::string& destination_path) {
  auto item = find_item(app, id);
  if (!item) return std::unexpected(item.error());
  const auto folder = dir(app);
  if (!folder) return std::unexpected(folder.error());
  // The source is opened first, so an item whose file cannot be read fails before the destination
  // is looked at.
  auto source = open_media_file(*folder, *item);
  if (!source) return std::unexpected("Failed to export: " + source.error());
  auto destination = writable_destination(destination_path);
  if (!destination) return std::unexpected("Failed to export: " + destination.error());
  if (auto copied = copy_open_file(source->get(), *destination); !copied) {
    return std::unexpected("Failed to export: " + copied.error());
  }
  return {};
}

std::expected<void, std::string> copy_file_to(const std::string& src_path, const std::string& dst_path) {
  auto source = readable_source(src_path);
  if (!source) return std::unexpected("Failed to copy file: " + source.error());
  auto destination = writable_destination(dst_path);
  if (!destination) return std::unexpected("Failed to copy file: " + destination.error());
  // The copy uses the paths that the two checks returned, not the strings the caller gave.
  if (auto copied = copy_regular_file(*source, *destination); !copied) {
    return std::unexpected("Failed to copy file: " + copied.error());
  }
  return {};
}

}  // namespace kestrune::commands::gallery
