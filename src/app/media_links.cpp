#include "app/media_links.h"

#include <memory>

#include "commands/artifacts/artifact_store.h"
#include "commands/chat/gallery_paths.h"
#include "commands/gallery/gallery_store.h"
#include "commands/github/artifact_index.h"

namespace kestrune::app {

void connect_media_stores(shell::AppHandle& app) {
  // Held weakly: the lookups must not keep the application alive after it ends.
  std::weak_ptr<shell::AppHandle> weak = app.shared_from_this();
  commands::chat::set_gallery_path_lookup([weak](const std::string& id) -> std::optional<std::string> {
    auto held = weak.lock();
    if (!held) return std::nullopt;
    auto path = commands::gallery::item_path(*held, id);
    if (!path) return std::nullopt;
    return *path;
  });
  commands::github::set_artifact_index_loader([](const shell::AppHandle& handle) {
    std::vector<commands::github::CodeArtifact> listed;
    for (auto& artifact : commands::artifacts::load_index(handle))
      listed.push_back({std::move(artifact.id), std::move(artifact.file_name), std::move(artifact.storage_path)});
    return listed;
  });
}

}  // namespace kestrune::app
