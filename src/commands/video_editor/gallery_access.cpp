/*
 * Holds one process-wide set of gallery callbacks behind a mutex and hands out copies of it.
 * Whichever callbacks are unset are filled in on the copy, so callers can invoke all three without
 * testing them first.
 */
#include "commands/video_editor/gallery_access.h"

#include <mutex>

namespace kestrune::commands::video_editor {
namespace {

std::mutex guard;
GalleryAccess installed;

const std::string kUnavailable = "Media gallery is not available";

}  // namespace

void set_gallery_access(GalleryAccess access) {
  std::lock_guard lock(guard);
  installed = std::move(access);
}

GalleryAccess gallery_access() {
  std::lock_guard lock(guard);
  // The copy lets callers run the callbacks after the lock is released, and a later
  // set_gallery_access does not change it.
  GalleryAccess access = installed;
  if (!access.dir) access.dir = [](shell::AppHandle&) -> std::expected<std::filesystem::path, std::string> {
    return std::unexpected(kUnavailable);
  };
  if (!access.import_file) {
    access.import_file = [](const GalleryImport&, shell::AppHandle&) -> std::expected<std::string, std::string> {
      return std::unexpected(kUnavailable);
    };
  }
  if (!access.item_path) {
    access.item_path = [](shell::AppHandle&, const std::string&) -> std::expected<std::string, std::string> {
      return std::unexpected(kUnavailable);
    };
  }
  return access;
}

}  // namespace kestrune::commands::video_editor
