#include "commands/media/agent_media_gallery.h"

#include <mutex>

namespace kestrune::commands::agent::executor_tools {
namespace {

std::mutex saver_mutex;
GallerySaver& saver_slot() {
  static GallerySaver saver;
  return saver;
}

}  // namespace

void set_gallery_saver(GallerySaver saver) {
  std::scoped_lock lock(saver_mutex);
  saver_slot() = std::move(saver);
}

std::expected<GallerySaved, std::string> save_to_gallery(shell::AppHandle& app, const GallerySave& item) {
  GallerySaver saver;
  {
    std::scoped_lock lock(saver_mutex);
    saver = saver_slot();
  }
  if (!saver) return std::unexpected(std::string(kGalleryUnavailable));
  return saver(app, item);
}

}  // namespace kestrune::commands::agent::executor_tools
