/*
 * Works out the embedding program, model folder and server address by laying the settings over an
 * installation found under HOME, and that over the built-in names. The environment is read at the
 * first access to the settings cell; a later set replaces the whole value. Callers receive copies,
 * so a configuration already built does not follow later changes.
 */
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
    // A variable set to an empty string counts as unset, so the next source still applies.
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
  // Callers hold settings_mutex, since the reference leads to shared state. Even a first call that
  // sets the value reads the environment before overwriting it.
  static EmbeddingServerSettings settings = from_environment();
  return settings;
}

bool exists(const std::string& path) {
  std::error_code error;
  // A path whose status can be read at all; what kind of file it is does not matter here.
  static_cast<void>(std::filesystem::status(path, error));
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

EmbeddingConfig embedding_server_defaults() {
  const std::string install = base::utf8_env("HOME").value_or("") + std::string(kInstallFolder);
  EmbeddingConfig config;
  if (const std::string program = install + std::string(kProgramUnderInstall); exists(program)) {
    config.cli_path = program;
  }
  if (const std::string model = install + std::string(kModelUnderInstall); exists(model)) config.model = model;
  return config;
}

EmbeddingConfig embedding_server_config() {
  const auto settings = embedding_server_settings();
  EmbeddingConfig config = embedding_server_defaults();
  // A setting wins without an existence check; that check belongs to the installed paths.
  if (settings.program) config.cli_path = *settings.program;
  if (settings.model_folder) config.model = *settings.model_folder;
  config.server_url = settings.server_url;
  config.use_gpu = true;
  return config;
}

}  // namespace kestrune::db
