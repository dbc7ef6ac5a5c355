#pragma once
// The page's file commands. Paths are the page's texts used unchanged (only our own page reaches
// these commands); returned paths are built from them, names made lossy UTF-8.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/catalogue_support.h"
#include "records/records.h"

namespace kestrune::commands::fs {

using agent::support::FsDirEntry;
using agent::support::FsSearchMatch;

// Never listed, walked or searched, as a file or as a folder.
inline constexpr std::array<std::string_view, 11> WALK_SKIP_NAMES = {
    ".git", "node_modules", "target", "dist", "venv", ".next", ".cache", "vendor", "coverage", "__pycache__",
    ".svelte-kit"};

inline constexpr std::size_t kListAllLimit = 10000;
inline constexpr std::uint64_t kMaxReadBytes = 10485760;
inline constexpr std::size_t kBinaryProbeBytes = 8192;
inline constexpr std::size_t kSearchLimit = 500;
inline constexpr std::size_t kLineContentBytes = 500;

enum class EntryKind { folder, file, link, other };

// Every entry below `root`, depth first in the system's order, folders before their contents:
// hidden names, WALK_SKIP_NAMES and what ".gitignore" (inside a repository) and ".ignore" files
// name are neither yielded nor entered; links are not followed. False from `visit` ends it.
void walk_workspace_files(const std::string& root,
                          const std::function<bool(const std::string& path, EntryKind kind)>& visit);

std::expected<std::vector<FsDirEntry>, std::string> fs_list_dir(const std::string& path);
std::expected<std::vector<std::string>, std::string> fs_list_all_files(const std::string& root,
                                                                       std::optional<std::uint64_t> max_results);

struct FileContent {
  std::string content;
  std::uint64_t size = 0;
  bool is_binary = false;
  std::uint64_t line_count = 0;
  std::string extension;
  std::string mime_hint;
};
inline auto describe(records::For<FileContent> r) {
  return r.record("FileContent", r.required("content", &FileContent::content), r.required("size", &FileContent::size),
                  r.required("isBinary", &FileContent::is_binary), r.required("lineCount", &FileContent::line_count),
                  r.required("extension", &FileContent::extension), r.required("mimeHint", &FileContent::mime_hint));
}

// The lower-case text after the last "." of the last component, unless that "." begins it.
std::string file_extension(std::string_view path);
// Lines as the editor counts them: "\n" ends one, a last piece without it is one more.
std::uint64_t count_lines(std::string_view text);

std::expected<FileContent, std::string> fs_read_file(const std::string& path);
std::expected<void, std::string> fs_write_file(const std::string& path, std::string_view content);
std::expected<void, std::string> fs_create_file(const std::string& path);
std::expected<void, std::string> fs_create_dir(const std::string& path);
std::expected<void, std::string> fs_rename(const std::string& old_path, const std::string& new_path);
std::expected<void, std::string> fs_delete(const std::string& path);

struct SearchQuery {
  std::string root;
  std::string query;
  bool case_sensitive = false;
  bool is_regex = false;
  std::optional<std::uint64_t> max_results;
};
inline auto describe(records::For<SearchQuery> r) {
  return r.record("FsSearchInFilesArgs", r.required("root", &SearchQuery::root), r.required("query", &SearchQuery::query),
                  r.defaulted("caseSensitive", &SearchQuery::case_sensitive),
                  r.defaulted("isRegex", &SearchQuery::is_regex),
                  r.optional("maxResults", &SearchQuery::max_results));
}

std::expected<std::vector<FsSearchMatch>, std::string> fs_search_in_files(const SearchQuery& query);

// For tests: the search's read size (0: the usual 1 MiB), and a call after each read of a file.
void set_search_blocks(std::size_t bytes, std::function<void(const std::string& path)> after = {});

// `path` relative to `root`: the root's text cut from the front, then every leading "/".
std::string relative_to_root(const std::string& path, const std::string& root);

}  // namespace kestrune::commands::fs
