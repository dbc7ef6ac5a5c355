#include "base/real_path.h"

#include <system_error>

namespace kestrune::base {
namespace fs = std::filesystem;

std::expected<fs::path, std::string> resolve_with_symlinks(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return std::unexpected(error.message());
  // No lexical clean-up first: "link/.." must mean what the kernel makes of it.
  fs::path existing = absolute;
  fs::path rest;
  while (!fs::exists(fs::symlink_status(existing, error)) || error) {
    if (!existing.has_relative_path()) break;
    // Appending an empty path would leave a trailing separator: "name/" has no file name.
    rest = rest.empty() ? existing.filename() : existing.filename() / rest;
    existing = existing.parent_path();
    error.clear();
  }
  fs::path real = fs::canonical(existing, error);
  if (error) return std::unexpected(error.message());
  for (const auto& part : rest)
    if (part == "..") return std::unexpected(std::string("path leaves its folder"));
  return rest.empty() ? real : (real / rest).lexically_normal();
}

bool path_inside(const fs::path& candidate, const fs::path& root) {
  auto c = candidate.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++c) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (c == candidate.end() || *c != *r) return false;
  }
  return true;
}

bool names_git_folder(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = path.find_first_of("/\\", start);
    const auto part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.size() == 4 && part[0] == '.' && (part[1] | 0x20) == 'g' && (part[2] | 0x20) == 'i' &&
        (part[3] | 0x20) == 't') {
      return true;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace kestrune::base
