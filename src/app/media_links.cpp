#include "app/media_links.h"

#include <memory>

#include "commands/media/agent_media_gallery.h"
#include "commands/artifacts/artifact_store.h"
#include "commands/chat/gallery_paths.h"
#include "commands/gallery/gallery_store.h"
#include "commands/github/artifact_index.h"
#include "commands/video_editor/gallery_access.h"

namespace kestrune::app {
namespace {

namespace gallery = commands::gallery;

// The video editor writes its render into the media folder itself and then records it.
void connect_video_editor() {
  commands::video_editor::set_gallery_access({
      .dir = [](shell::AppHandle& app) { return gallery::dir(app); },
      .import_file = [](const commands::video_editor::GalleryImport& file,
                        shell::AppHandle& app) -> std::expected<std::string, std::string> {
        const gallery::MediaDetails details{.media_type = file.media_type, .format = file.format,
                                            .prompt = file.prompt, .revised_prompt = std::nullopt,
                                            .provider = file.provider, .model = file.model,
                                            .processing_time_ms = file.processing_time_ms};
        auto item = gallery::register_file(app, file.filename, details, file.file_size);
        if (!item) return std::unexpected(item.error());
        return item->id;
      },
      .item_path = [](shell::AppHandle& app, const std::string& id) { return gallery::item_path(app, id); },
  });
}

// The agent's media jobs and speech tool hand over base64 data.
void connect_agent_media_tools() {
  namespace tools = commands::agent::executor_tools;
  tools::set_gallery_saver(
      [](shell::AppHandle& app, const tools::GallerySave& save) -> std::expected<tools::GallerySaved, std::string> {
        const gallery::MediaDetails details{.media_type = save.media_type, .format = save.format,
                                            .prompt = save.prompt, .revised_prompt = save.revised_prompt,
                                            .provider = save.provider, .model = save.model,
                                            .processing_time_ms = save.processing_time_ms};
        auto item = gallery::save_media(app, save.base64_data, details);
        if (!item) return std::unexpected(item.error());
        return tools::GallerySaved{.id = item->id, .format = item->format, .file_size = item->file_size};
      });
}

}  // namespace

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
  connect_video_editor();
  connect_agent_media_tools();
}

}  // namespace kestrune::app
