#include "commands/chat/gallery_paths.h"

#include <mutex>

namespace kestrune::commands::chat {
namespace {

std::mutex lookup_mutex;
GalleryPathLookup installed_lookup;

}  // namespace

void set_gallery_path_lookup(GalleryPathLookup lookup) {
  std::lock_guard lock(lookup_mutex);
  installed_lookup = std::move(lookup);
}

std::optional<std::string> gallery_item_path(const std::string& gallery_id) {
  if (gallery_id.empty() || gallery_id.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    return std::nullopt;
  }
  GalleryPathLookup lookup;
  {
    std::lock_guard lock(lookup_mutex);
    lookup = installed_lookup;
  }
  return lookup ? lookup(gallery_id) : std::nullopt;
}

}  // namespace kestrune::commands::chat
