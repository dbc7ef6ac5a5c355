#include "base/app_key_folders.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "base/real_path.h"

namespace kestrune::base {
namespace {

// The application identifier, which names the data folder (the shell's default and the built-in
// configuration's).
constexpr std::string_view kIdentifier = "com.trellion.kestrune";

}  // namespace

std::vector<std::filesystem::path> app_key_folders() {
  namespace fs = std::filesystem;
  std::vector<fs::path> folders;
  const char* home = std::getenv("HOME");
  const bool has_home = home && *home;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    folders.push_back(fs::path(xdg) / kIdentifier);
  } else if (has_home) {
    folders.push_back(fs::path(home) / ".local" / "share" / kIdentifier);
  }
  if (has_home) {
    folders.push_back(fs::path(home) / ".krn-bridge");
    folders.push_back(fs::path(home) / ".kestrune" / "extensions");
  }
  return folders;
}

std::vector<std::filesystem::path> app_key_folder_forms() {
  std::vector<std::filesystem::path> forms;
  for (const auto& folder : app_key_folders()) {
    forms.push_back(folder.lexically_normal());
    std::error_code error;
    auto real = std::filesystem::weakly_canonical(folder, error);
    if (!error) forms.push_back(std::move(real));
  }
  return forms;
}

bool in_folders(const std::filesystem::path& path, const std::vector<std::filesystem::path>& forms) {
  const auto normal = path.lexically_normal();
  for (const auto& form : forms)
    if (path_inside(normal, form)) return true;
  return false;
}

bool in_app_key_folder(const std::filesystem::path& path) { return in_folders(path, app_key_folder_forms()); }

}  // namespace kestrune::base
