#include "commands/agent/tools/project_paths.h"

#include <system_error>

namespace kestrune::commands::agent::tools {
namespace fs = std::filesystem;
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The real path of the longest prefix that exists, followed by the rest, which must hold no "..".
std::expected<fs::path, std::string> resolve_with_symlinks(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return std::unexpected(error.message());
  // No lexical clean-up first: "link/.." must mean what the kernel makes of it.
  fs::path existing = absolute;
  fs::path rest;
  while (!fs::exists(fs::symlink_status(existing, error)) || error) {
    if (!existing.has_relative_path()) break;
    rest = existing.filename() / rest;
    existing = existing.parent_path();
    error.clear();
  }
  fs::path real = fs::canonical(existing, error);
  if (error) return std::unexpected(error.message());
  for (const auto& part : rest)
    if (part == "..") return std::unexpected(std::string("path leaves its folder"));
  return rest.empty() ? real : (real / rest).lexically_normal();
}

bool inside(const fs::path& candidate, const fs::path& root) {
  auto c = candidate.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++c) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (c == candidate.end() || *c != *r) return false;
  }
  return true;
}

}  // namespace

std::string resolve_sandbox_path(std::string_view path, std::string_view sandbox_path) {
  std::string_view text = trim(path);
  if (!text.empty() && text.front() == '"') {
    text.remove_prefix(1);
    if (!text.empty() && text.back() == '"') text.remove_suffix(1);
  }
  if (text.empty() || text == ".") return std::string(sandbox_path);
  if (text.front() == '/') return std::string(text);
  return (fs::path(sandbox_path) / fs::path(text)).string();
}

std::expected<fs::path, std::string> confine_path(const fs::path& path, const fs::path& project_folder) {
  auto outside = [&] { return std::unexpected("Path '" + path.string() + "' is outside the project folder"); };
  if (project_folder.empty()) return outside();
  auto root = resolve_with_symlinks(project_folder);
  if (!root) return outside();
  auto resolved = resolve_with_symlinks(path);
  if (!resolved || !inside(*resolved, *root)) return outside();
  return *resolved;
}

std::expected<fs::path, std::string> confine_to_project(std::string_view path, std::string_view project_folder) {
  return confine_path(fs::path(resolve_sandbox_path(path, project_folder)), fs::path(project_folder));
}

}  // namespace kestrune::commands::agent::tools
