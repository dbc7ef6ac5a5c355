#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/utf8.h"
#include "base/os_errors.h"
#include "commands/fs/fs_commands.h"
#include "tool_code_search/search_walk.h"

namespace kestrune::commands::fs {
namespace {

bool is_folder(const std::string& path) {
  struct stat info {};
  return path.find('\0') == std::string::npos && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool skipped_name(std::string_view name) {
  return std::ranges::find(WALK_SKIP_NAMES, name) != WALK_SKIP_NAMES.end();
}

// Full Unicode lower case of a (lossy UTF-8) name.
std::string lower_case(const std::string& name) {
  std::string out;
  icu::UnicodeString::fromUTF8(name).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

}  // namespace

void walk_workspace_files(const std::string& root,
                          const std::function<bool(const std::string& path, EntryKind kind)>& visit) {
  tool_code_search::WalkRules rules{
      .include_hidden = false,
      .respect_gitignore = true,
      .keep_name = [](std::string_view name) { return !skipped_name(name); },
      .visit_folder = [&](const std::string& path) { return visit(path, EntryKind::folder); },
  };
  tool_code_search::walk_search_tree(root, rules, [&](const std::string& path, bool is_link) {
    if (is_link) return visit(path, EntryKind::link);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return true;  // vanished meanwhile
    return visit(path, S_ISREG(info.st_mode) ? EntryKind::file : EntryKind::other);
  });
}

std::expected<std::vector<FsDirEntry>, std::string> fs_list_dir(const std::string& path) {
  if (!is_folder(path)) return std::unexpected("Not a directory: " + path);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
  if (!dir) return std::unexpected("Cannot read " + path + ": " + base::os_error_numbered(errno));
  const std::string prefix = path.ends_with('/') ? path : path + "/";

  std::vector<FsDirEntry> entries;
  std::vector<std::string> keys;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view raw = entry->d_name;
    if (raw == "." || raw == "..") continue;
    if (skipped_name(raw) || raw == ".DS_Store" || (raw.starts_with('.') && !raw.starts_with(".env"))) continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
      return std::unexpected("Metadata error: " + base::os_error_numbered(errno));
    std::string name = base::to_utf8_lossy(raw);
    FsDirEntry out;
    out.path = prefix + name;
    out.is_dir = S_ISDIR(info.st_mode);
    out.size = static_cast<std::uint64_t>(info.st_size);
    out.modified = info.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(info.st_mtim.tv_sec) : 0;
    keys.push_back(lower_case(name));
    out.name = std::move(name);
    entries.push_back(std::move(out));
  }

  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    if (entries[a].is_dir != entries[b].is_dir) return entries[a].is_dir;
    return keys[a] < keys[b];
  });
  std::vector<FsDirEntry> sorted;
  sorted.reserve(entries.size());
  for (std::size_t i : order) sorted.push_back(std::move(entries[i]));
  return sorted;
}

std::string relative_to_root(const std::string& path, const std::string& root) {
  std::string_view rest = path;
  if (rest.starts_with(root)) rest.remove_prefix(root.size());
  while (rest.starts_with('/')) rest.remove_prefix(1);
  return std::string(rest);
}

std::expected<std::vector<std::string>, std::string> fs_list_all_files(const std::string& root,
                                                                       std::optional<std::uint64_t> max_results) {
  if (!is_folder(root)) return std::unexpected("Not a directory: " + root);
  const std::uint64_t limit = max_results.value_or(kListAllLimit);
  std::vector<std::string> files;
  if (limit == 0) return files;
  const std::string root_text = base::to_utf8_lossy(root);
  walk_workspace_files(root, [&](const std::string& path, EntryKind kind) {
    if (kind != EntryKind::file) return true;
    std::string relative = relative_to_root(base::to_utf8_lossy(path), root_text);
    if (!relative.empty()) files.push_back(std::move(relative));
    return files.size() < limit;
  });
  std::ranges::sort(files);
  return files;
}

}  // namespace kestrune::commands::fs
