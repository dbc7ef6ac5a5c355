#include "shell/app_handle.h"

#include <cstdlib>

namespace kestrune::shell {

std::optional<std::filesystem::path> AppHandle::app_data_dir() const {
  std::filesystem::path data_home;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/') {
    data_home = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    data_home = std::filesystem::path(home) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return data_home / context_.identifier;
}

}  // namespace kestrune::shell
