#include "platform/paths.h"

#include <cstdlib>

#include "base/utf8.h"

namespace kestrune::platform {

std::string home_dir() {
  const char* home = std::getenv("HOME");
  return home ? base::to_utf8_lossy(home) : std::string();
}

std::filesystem::path temp_dir() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

std::string expand_tilde(std::string_view path) {
  if (path != "~" && !path.starts_with("~/")) return std::string(path);
  const char* home = std::getenv("HOME");
  if (!home) return std::string(path);
  std::string expanded = base::to_utf8_lossy(home);
  expanded += path.substr(1);
  return expanded;
}

}  // namespace kestrune::platform
