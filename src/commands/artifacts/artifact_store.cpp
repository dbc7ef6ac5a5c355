#include "commands/artifacts/artifact_store.h"

#include <fstream>
#include <mutex>
#include <system_error>

#include "base/real_path.h"
#include "base/utf8.h"
#include "commands/gallery/gallery_store.h"
#include "commands/gallery/user_paths.h"

namespace kestrune::commands::artifacts {
namespace fs = std::filesystem;

namespace {

std::mutex& index_mutex() {
  static std::mutex mutex;
  return mutex;
}

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

template <class Each>
void for_each_line(std::string_view text, Each each) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    each(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::expected<fs::path, std::string> index_path(const shell::AppHandle& app) {
  const auto data = app.app_data_dir();
  if (!data) return std::unexpected(std::string("Failed to get app data dir: no data folder could be determined"));
  std::error_code ignored;
  fs::create_directories(*data / "artifacts" / "files", ignored);
  return *data / "artifacts" / "index.jsonl";
}

std::vector<CodeArtifact> load_index(const shell::AppHandle& app) {
  std::vector<CodeArtifact> artifacts;
  const auto path = index_path(app);
  if (!path) return artifacts;
  auto text = gallery::read_whole_file(*path);
  if (!text || !base::is_valid_utf8(*text)) return artifacts;
  for_each_line(*text, [&](std::string_view line) {
    if (blank(line)) return;
    if (auto artifact = records::from_text<CodeArtifact>(line)) artifacts.push_back(std::move(*artifact));
  });
  return artifacts;
}

std::expected<CodeArtifact, std::string> find_artifact(const shell::AppHandle& app, std::string_view id) {
  for (auto& artifact : load_index(app))
    if (artifact.id == id) return std::move(artifact);
  return std::unexpected(std::string("Artifact not found"));
}

std::expected<fs::path, std::string> stored_copy(const shell::AppHandle& app, const CodeArtifact& artifact) {
  const auto index = index_path(app);
  if (!index) return std::unexpected(index.error());
  std::error_code error;
  const auto files = fs::canonical(index->parent_path() / "files", error);
  if (error) return std::unexpected(error.message());
  auto copy = gallery::readable_source(artifact.storage_path);
  if (!copy) return copy;
  if (!base::path_inside(*copy, files) || *copy == files) {
    return std::unexpected(std::string("the stored copy lies outside the artifact folder"));
  }
  return copy;
}

std::expected<std::vector<CodeArtifact>, std::string> remove_records(
    const shell::AppHandle& app, const std::function<bool(const CodeArtifact&)>& drop) {
  const auto index = index_path(app);
  if (!index) return std::unexpected(index.error());
  std::lock_guard lock(index_mutex());
  std::string text;
  std::error_code exists_error;
  if (fs::exists(*index, exists_error)) {
    auto read = gallery::read_whole_file(*index);
    if (!read) return std::unexpected("Failed to read index: " + read.error());
    text = std::move(*read);
  }
  std::string kept;
  std::vector<CodeArtifact> dropped;
  for_each_line(text, [&](std::string_view line) {
    if (blank(line)) return;
    if (auto artifact = records::from_text<CodeArtifact>(line); artifact && drop(*artifact)) {
      dropped.push_back(std::move(*artifact));
      return;
    }
    kept.append(line);
    kept += '\n';
  });
  const auto temporary = index->parent_path() / (".index.jsonl." + gallery::new_id() + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected("Failed to create index: " + std::error_code(errno, std::generic_category()).message());
    out.write(kept.data(), static_cast<std::streamsize>(kept.size()));
    out.close();
    if (!out) {
      fs::remove(temporary, exists_error);
      return std::unexpected(std::string("Failed to create index: write failed"));
    }
  }
  std::error_code renamed;
  fs::rename(temporary, *index, renamed);
  if (renamed) {
    fs::remove(temporary, exists_error);
    return std::unexpected("Failed to create index: " + renamed.message());
  }
  return dropped;
}

}  // namespace kestrune::commands::artifacts
