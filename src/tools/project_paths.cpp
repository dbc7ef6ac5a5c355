#include "tools/project_paths.h"

#include <system_error>

#include "base/real_path.h"

namespace kestrune::commands::agent::tools {
namespace fs = std::filesystem;
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

using base::resolve_with_symlinks;

bool inside(const fs::path& candidate, const fs::path& root) { return base::path_inside(candidate, root); }

}  // namespace

std::string resolve_sandbox_path(std::string_view path, std::string_view sandbox_path) {
  std::string_view text = trim(path);
  // Only a whole enclosing pair goes: a lone or unmatched quote is part of the name.
  if (text.size() > 1 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  if (text.empty() || text == ".") return std::string(sandbox_path);
  if (text.front() == '/') return std::string(text);
  return (fs::path(sandbox_path) / fs::path(text)).string();
}

std::expected<fs::path, std::string> confine_path(const fs::path& path, const fs::path& project_folder) {
  auto outside = [&] { return std::unexpected("Path '" + path.string() + "' is outside the project folder"); };
  // The system reads a path up to its first NUL: what was checked would not be what is opened.
  if (project_folder.empty() || path.native().find('\0') != std::string::npos) return outside();
  auto root = resolve_with_symlinks(project_folder);
  if (!root) return outside();
  auto resolved = resolve_with_symlinks(path);
  if (!resolved || !inside(*resolved, *root)) return outside();
  return *resolved;
}

std::expected<fs::path, std::string> confine_to_project(std::string_view path, std::string_view project_folder) {
  return confine_path(fs::path(resolve_sandbox_path(path, project_folder)), fs::path(project_folder));
}

std::expected<fs::path, std::string> confine_write_path(const fs::path& path, const fs::path& project_folder) {
  auto resolved = confine_path(path, project_folder);
  if (!resolved) return resolved;
  // As written: relative to the project folder as it was named (".." taken lexically, as the
  // path a reader sees), then as the kernel will open it, relative to the real project folder.
  std::error_code error;
  const fs::path written = fs::absolute(path, error).lexically_normal();
  const fs::path folder = fs::absolute(project_folder, error).lexically_normal();
  if (error) return std::unexpected(std::string(kGitFolderRefusal));
  if (inside(written, folder) && base::names_git_folder(written.lexically_relative(folder).generic_string()))
    return std::unexpected(std::string(kGitFolderRefusal));
  auto root = resolve_with_symlinks(project_folder);
  if (!root || base::names_git_folder(resolved->lexically_relative(*root).generic_string()))
    return std::unexpected(std::string(kGitFolderRefusal));
  return resolved;
}

std::expected<fs::path, std::string> confine_write_to_project(std::string_view path, std::string_view project_folder) {
  return confine_write_path(fs::path(resolve_sandbox_path(path, project_folder)), fs::path(project_folder));
}

}  // namespace kestrune::commands::agent::tools
