#include "tool_resolver/executable_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace tool_resolver {
namespace {

bool is_executable_file(const std::string& candidate) {
  struct stat info {};
  if (::stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ::access(candidate.c_str(), X_OK) == 0;
}

std::string expand_home(std::string_view entry) {
  if (entry == "~" || entry.starts_with("~/")) {
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + std::string(entry.substr(1));
  }
  return std::string(entry);
}

}  // namespace

std::optional<std::string> find_executable(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::string candidate(name);
    if (!name.starts_with('/')) {
      std::error_code error;
      auto cwd = std::filesystem::current_path(error);
      if (error) return std::nullopt;
      candidate = (cwd / std::filesystem::path(name)).string();
    }
    return is_executable_file(candidate) ? std::optional(candidate) : std::nullopt;
  }
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view entries(path);
  while (true) {
    const auto colon = entries.find(':');
    const std::string folder = expand_home(entries.substr(0, colon));
    std::string candidate = folder.empty() ? std::string(name) : folder + "/" + std::string(name);
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    entries.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

bool path_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool exists_with_execute_bit(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

}  // namespace tool_resolver
