#include "commands/github/artifact_index.h"

#include <fstream>
#include <mutex>

#include "shell/app_handle.h"

namespace kestrune::commands::github {
namespace {

std::mutex loader_mutex;
ArtifactIndexLoader current_loader;

}  // namespace

std::vector<CodeArtifact> read_artifact_index_file(const shell::AppHandle& app) {
  std::vector<CodeArtifact> artifacts;
  const auto data_dir = app.app_data_dir();
  if (!data_dir) return artifacts;
  std::ifstream in(*data_dir / "artifacts" / "index.jsonl", std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (auto artifact = records::from_text<CodeArtifact>(line)) artifacts.push_back(std::move(*artifact));
  }
  return artifacts;
}

std::vector<CodeArtifact> load_artifact_index(const shell::AppHandle& app) {
  ArtifactIndexLoader loader;
  {
    std::lock_guard lock(loader_mutex);
    loader = current_loader;
  }
  return loader ? loader(app) : read_artifact_index_file(app);
}

void set_artifact_index_loader(ArtifactIndexLoader loader) {
  std::lock_guard lock(loader_mutex);
  current_loader = std::move(loader);
}

}  // namespace kestrune::commands::github
