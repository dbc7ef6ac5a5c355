#pragma once
// What the video editor needs of the media gallery: its folder, a new entry for a file already in
// its "media" folder, and the file of an entry. The gallery store installs these at start; until
// it does, each answers "Media gallery is not available".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "shell/app_handle.h"

namespace kestrune::commands::video_editor {

struct GalleryImport {
  std::string filename;  // a file already in the gallery's "media" folder
  std::string media_type;
  std::string format;
  std::string prompt;
  std::string provider;
  std::string model;
  std::uint64_t file_size = 0;
  std::uint64_t processing_time_ms = 0;
};

struct GalleryAccess {
  // The gallery folder (its "media" subfolder made), canonical and absolute.
  std::function<std::expected<std::filesystem::path, std::string>(shell::AppHandle&)> dir;
  // Records the file as a new entry; answers the entry's id.
  std::function<std::expected<std::string, std::string>(const GalleryImport&, shell::AppHandle&)> import_file;
  // The absolute path of an entry's file.
  std::function<std::expected<std::string, std::string>(shell::AppHandle&, const std::string& id)> item_path;
};

void set_gallery_access(GalleryAccess access);
GalleryAccess gallery_access();

}  // namespace kestrune::commands::video_editor
