#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <re2/re2.h>

#include "base/mapped_file.h"
#include "base/utf8.h"
#include "commands/fs/fs_commands.h"

namespace kestrune::commands::fs {
namespace {

constexpr std::string_view kSkipExtensions[] = {"gz",  "so",   "png", "jpg", "jpeg", "gif",   "ico",  "bmp", "webp",
                                                "pdf", "zip",  "tar", "ttf", "otf",  "woff",  "woff2", "mp3", "mp4",
                                                "mov", "avi",  "exe", "dll", "dylib", "wasm", "map"};
// Bounds the compiled pattern, so an outside query cannot make the matcher take unbounded memory.
constexpr int64_t kPatternMemory = 64 << 20;

bool skipped_file(const std::string& path) {
  const std::string extension = file_extension(path);
  if (std::ranges::find(kSkipExtensions, extension) != std::end(kSkipExtensions)) return true;
  const auto slash = path.rfind('/');
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  std::ranges::transform(name, name.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return name.ends_with(".min.js");
}

// At most 500 bytes of the line, cut back to a character boundary, then "...".
std::string shown_line(std::string_view line) {
  if (line.size() <= kLineContentBytes) return std::string(line);
  std::size_t cut = kLineContentBytes;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return std::string(line.substr(0, cut)) + "...";
}

std::string_view without_cr(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

class FileSearch {
 public:
  FileSearch(const RE2& pattern, bool whole_text, std::uint64_t limit, std::vector<FsSearchMatch>& out)
      : pattern_(pattern), whole_text_(whole_text), limit_(limit), out_(out) {}

  bool full() const { return out_.size() >= limit_; }

  // False once the limit is reached.
  bool search(std::string_view text, const std::string& file_path) {
    return whole_text_ ? search_whole(text, file_path) : search_lines(text, file_path);
  }

 private:
  void add(const std::string& file_path, std::uint64_t line_number, std::string_view line, std::size_t column,
           std::size_t length) {
    out_.push_back({file_path, line_number, column + 1, shown_line(line), length});
  }

  // Each line by itself, so "^" and "$" hold at its ends.
  bool search_lines(std::string_view text, const std::string& file_path) {
    std::uint64_t number = 0;
    while (!text.empty()) {
      if (full()) return false;
      const auto end = text.find('\n');
      const std::string_view line = without_cr(text.substr(0, end));
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      ++number;
      re2::StringPiece match;
      if (pattern_.Match(re2::StringPiece(line.data(), line.size()), 0, line.size(), RE2::UNANCHORED, &match, 1))
        add(file_path, number, line, static_cast<std::size_t>(match.data() - line.data()), match.size());
    }
    return !full();
  }

  // A literal holding no line end cannot cross one: the text is searched whole and each match
  // placed in its line, the search going on from the next line.
  bool search_whole(std::string_view text, const std::string& file_path) {
    std::uint64_t number = 1;
    std::size_t line_start = 0;
    const re2::StringPiece piece(text.data(), text.size());
    while (line_start < text.size()) {
      if (full()) return false;
      re2::StringPiece match;
      if (!pattern_.Match(piece, line_start, text.size(), RE2::UNANCHORED, &match, 1)) break;
      const auto at = static_cast<std::size_t>(match.data() - text.data());
      const auto feed = text.substr(line_start, at - line_start).rfind('\n');
      const std::size_t start = feed == std::string_view::npos ? line_start : line_start + feed + 1;
      number += static_cast<std::uint64_t>(std::count(text.begin() + line_start, text.begin() + start, '\n'));
      const auto end = text.find('\n', at);
      const std::size_t line_end = end == std::string_view::npos ? text.size() : end;
      add(file_path, number, without_cr(text.substr(start, line_end - start)), at - start, match.size());
      if (end == std::string_view::npos) break;
      line_start = end + 1;
      ++number;
    }
    return !full();
  }

  const RE2& pattern_;
  const bool whole_text_;
  const std::uint64_t limit_;
  std::vector<FsSearchMatch>& out_;
};

}  // namespace

std::expected<std::vector<FsSearchMatch>, std::string> fs_search_in_files(const SearchQuery& query) {
  struct stat info {};
  if (query.root.find('\0') != std::string::npos || ::stat(query.root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return std::unexpected("Not a directory: " + query.root);

  const std::string body = query.is_regex ? query.query : RE2::QuoteMeta(query.query);
  const std::string text = query.case_sensitive ? body : "(?i)" + body;
  RE2::Options options;
  options.set_log_errors(false);
  options.set_max_mem(kPatternMemory);
  const RE2 pattern(text, options);
  if (!pattern.ok())
    return std::unexpected((query.is_regex ? "Invalid regex: " : "Regex error: ") + pattern.error());

  std::vector<FsSearchMatch> matches;
  const std::uint64_t limit = query.max_results.value_or(kSearchLimit);
  if (limit == 0) return matches;
  const bool whole_text = !query.is_regex && !query.query.empty() &&
                          query.query.find_first_of("\r\n") == std::string::npos;
  FileSearch search(pattern, whole_text, limit, matches);
  const std::string root_text = base::to_utf8_lossy(query.root);
  walk_workspace_files(query.root, [&](const std::string& path, EntryKind kind) {
    if (kind != EntryKind::file || skipped_file(path)) return true;
    auto file = base::MappedFile::open(path.c_str());
    if (!file) return true;
    const std::string_view bytes = file->bytes();
    if (!base::is_valid_utf8(bytes)) return true;
    return search.search(bytes, relative_to_root(base::to_utf8_lossy(path), root_text));
  });
  return matches;
}

}  // namespace kestrune::commands::fs
