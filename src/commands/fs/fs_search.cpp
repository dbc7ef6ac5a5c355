#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include <re2/re2.h>

#include "base/unique_fd.h"
#include "base/utf8.h"
#include "commands/fs/fs_commands.h"

namespace kestrune::commands::fs {
namespace {

constexpr std::string_view kSkipExtensions[] = {"gz",  "so",   "png", "jpg", "jpeg", "gif",   "ico",  "bmp", "webp",
                                                "pdf", "zip",  "tar", "ttf", "otf",  "woff",  "woff2", "mp3", "mp4",
                                                "mov", "avi",  "exe", "dll", "dylib", "wasm", "map"};
// Bounds the compiled pattern, so an outside query cannot make the matcher take unbounded memory.
constexpr int64_t kPatternMemory = 64 << 20;
// Files are read in blocks of this size: a mapping would raise SIGBUS when another process
// truncates the file meanwhile.
constexpr std::size_t kSearchBlock = 1 << 20;

std::mutex block_mutex;
std::size_t block_bytes = kSearchBlock;
std::function<void(const std::string&)> after_block;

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

// A "\r" belongs to the line end only when a "\n" follows it; a last line keeps its own.
std::string_view without_cr(std::string_view line, bool ended) {
  if (ended && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

class FileSearch {
 public:
  FileSearch(const RE2& pattern, bool whole_text, std::uint64_t limit, std::vector<FsSearchMatch>& out)
      : pattern_(pattern), whole_text_(whole_text), limit_(limit), out_(out) {}

  bool full() const { return out_.size() >= limit_; }

  // `text` is whole lines of a file, its first line numbered `first`; false once the limit is
  // reached.
  bool search(std::string_view text, const std::string& file_path, std::uint64_t first) {
    return whole_text_ ? search_whole(text, file_path, first) : search_lines(text, file_path, first);
  }

  std::size_t found() const { return out_.size(); }
  // Drops the matches after the first `kept` (a file found not to be text after all).
  void drop_after(std::size_t kept) { out_.resize(kept); }

 private:
  void add(const std::string& file_path, std::uint64_t line_number, std::string_view line, std::size_t column,
           std::size_t length) {
    out_.push_back({file_path, line_number, column + 1, shown_line(line), length});
  }

  // Each line by itself, so "^" and "$" hold at its ends.
  bool search_lines(std::string_view text, const std::string& file_path, std::uint64_t first) {
    std::uint64_t number = first - 1;
    while (!text.empty()) {
      if (full()) return false;
      const auto end = text.find('\n');
      const std::string_view line = without_cr(text.substr(0, end), end != std::string_view::npos);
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
  bool search_whole(std::string_view text, const std::string& file_path, std::uint64_t first) {
    std::uint64_t number = first;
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
      add(file_path, number, without_cr(text.substr(start, line_end - start), end != std::string_view::npos),
          at - start, match.size());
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

// One file read in blocks with pread, up to its size when opened: each block's whole lines are
// searched, the partial last line carried over to the next block (a line longer than a block
// grows until its line feed). Line feeds are ASCII and never inside a UTF-8 sequence, so checking
// each run of whole lines is the whole file's check; the file's matches are dropped if any run is
// no text. A file cut short meanwhile ends where its reads end. False once the limit is reached.
bool search_file(const std::string& path, const std::string& shown_path, FileSearch& search, std::size_t block,
                 const std::function<void(const std::string&)>& after, std::string& buffer) {
  // No final link followed, no blocking on a pipe, regular files only.
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return true;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return true;
  const std::size_t kept = search.found();
  buffer.clear();
  std::size_t scanned = 0;  // bytes of `buffer` known to hold no line feed
  std::uint64_t number = 1;
  off_t offset = 0;
  bool searching = true;
  auto take = [&](std::string_view lines) {
    if (!base::is_valid_utf8(lines)) return false;
    if (searching) searching = search.search(lines, shown_path, number);
    number += static_cast<std::uint64_t>(std::count(lines.begin(), lines.end(), '\n'));
    return true;
  };
  while (offset < info.st_size) {
    const std::size_t want = std::min<std::size_t>(block, static_cast<std::size_t>(info.st_size - offset));
    const std::size_t had = buffer.size();
    buffer.resize(had + want);
    ssize_t got = 0;
    do {
      got = ::pread(fd.get(), buffer.data() + had, want, offset);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      search.drop_after(kept);
      return true;
    }
    buffer.resize(had + static_cast<std::size_t>(got));
    offset += got;
    if (after) after(path);
    if (got == 0) break;
    const auto tail = std::string_view(buffer).substr(scanned).rfind('\n');
    if (tail == std::string_view::npos) {
      scanned = buffer.size();
      continue;
    }
    const std::size_t feed = scanned + tail;
    if (!take(std::string_view(buffer).substr(0, feed + 1))) {
      search.drop_after(kept);
      return true;
    }
    buffer.erase(0, feed + 1);
    scanned = buffer.size();
  }
  if (!take(buffer)) {
    search.drop_after(kept);
    return true;
  }
  return !search.full();
}

}  // namespace

void set_search_blocks(std::size_t bytes, std::function<void(const std::string&)> after) {
  std::lock_guard lock(block_mutex);
  block_bytes = bytes == 0 ? kSearchBlock : bytes;
  after_block = std::move(after);
}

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
  std::size_t block = kSearchBlock;
  std::function<void(const std::string&)> after;
  {
    std::lock_guard lock(block_mutex);
    block = block_bytes;
    after = after_block;
  }
  std::string buffer;  // one for all files: no allocation per file
  walk_workspace_files(query.root, [&](const std::string& path, EntryKind kind) {
    if (kind != EntryKind::file || skipped_file(path)) return true;
    return search_file(path, relative_to_root(base::to_utf8_lossy(path), root_text), search, block, after, buffer);
  });
  return matches;
}

}  // namespace kestrune::commands::fs
