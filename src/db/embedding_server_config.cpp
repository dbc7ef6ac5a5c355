#include "db/embedding_server_config.h"

#include <filesystem>
#include <mutex>

#include "base/utf8.h"

namespace kestrune::db {
namespace {

std::mutex settings_mutex;

EmbeddingServerSettings from_environment() {
  EmbeddingServerSettings settings;
  auto take = [](const char* name) -> std::optional<std::string> {
    auto value = base::utf8_env(name);
    if (value && !value->empty()) return *value;
    return std::nullopt;
  };
  settings.program = take("KESTRUNE_EMBEDDING_PROGRAM");
  settings.model_folder = take("KESTRUNE_EMBEDDING_MODEL");
  if (auto url = take("KESTRUNE_EMBEDDING_SERVER_URL")) settings.server_url = *url;
  while (!settings.server_url.empty() && settings.server_url.back() == '/') settings.server_url.pop_back();
  return settings;
}

EmbeddingServerSettings& settings_cell() {
  static EmbeddingServerSettings settings = from_environment();
  return settings;
}

bool exists(const std::string& path) {
  std::error_code error;
  std::filesystem::status(path, error);
  return !error;
}

}  // namespace

EmbeddingServerSettings embedding_server_settings() {
  std::lock_guard lock(settings_mutex);
  return settings_cell();
}

void set_embedding_server_settings(EmbeddingServerSettings settings) {
  std::lock_guard lock(settings_mutex);
  settings_cell() = std::move(settings);
}

EmbeddingConfig embedding_server_config() {
  const auto settings = embedding_server_settings();
  const std::string install = base::utf8_env("HOME").value_or("") + std::string(kInstallFolder);
  EmbeddingConfig config;
  if (settings.program) {
    config.cli_path = *settings.program;
  } else {
    const std::string installed = install + std::string(kProgramUnderInstall);
    config.cli_path = exists(installed) ? installed : "vecturn";
  }
  if (settings.model_folder) {
    config.model = *settings.model_folder;
  } else {
    const std::string installed = install + std::string(kModelUnderInstall);
    config.model = exists(installed) ? installed : "models/all-mpnet-base-v2-optimum";
  }
  config.server_url = settings.server_url;
  config.use_gpu = true;
  return config;
}

}  // namespace kestrune::db
