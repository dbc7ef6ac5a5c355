/*
 * Lists the direct subfolders of a folder as tools, sorted by name, each with a one-line summary.
 * scan_toolkit_dir walks the directory and asks read_instructions_summary for the text of each
 * INSTRUCTIONS.md. A subfolder whose file is missing or unreadable is still listed, with an empty
 * summary.
 */
#include "commands/toolkit/toolkit_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include <dirent.h>

#include "base/utf8.h"

namespace kestrune::commands::toolkit {
namespace {

constexpr std::size_t kSummaryLimit = 120;

// At most `limit` bytes of valid UTF-8 `text`, never splitting a character.
std::string_view cut_at_character(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte left out. With limit 117 and a three-byte character at 116 to 118,
  // it is a continuation byte, so end steps back to 116 and the whole character goes.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::optional<std::string> read_instructions_summary(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !base::is_valid_utf8(text)) return std::nullopt;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Steps past the newline; after a last line without one this is size + 1, which ends the loop.
    start = end + 1;
    const std::string_view trimmed = base::trim_whitespace(line);
    if (trimmed.empty() || trimmed.starts_with('#')) continue;
    if (trimmed.size() <= kSummaryLimit) return std::string(trimmed);
    // 117 bytes at most plus the three dots keep the result within 120.
    return std::string(cut_at_character(trimmed, kSummaryLimit - 3)) + "...";
  }
  return std::nullopt;
}

std::expected<std::vector<ToolkitEntry>, std::string> scan_toolkit_dir(const ScanToolkitDirArgs& args) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_directory(fs::path(args.path), error)) return std::unexpected("Not a directory: " + args.path);
  DIR* listing = ::opendir(args.path.c_str());
  if (!listing) return std::unexpected(std::string("Failed to read directory: ") + std::strerror(errno));
  std::vector<ToolkitEntry> entries;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string raw = entry->d_name;
    if (raw == "." || raw == "..") continue;
    const fs::path folder = fs::path(args.path) / raw;
    std::error_code type_error;
    // Links are not followed here, so a link to a folder is not listed.
    const auto status = fs::symlink_status(folder, type_error);
    if (type_error || !fs::is_directory(status)) continue;
    // Only the shown name is made UTF-8; `folder` keeps the raw bytes, so the file can still be
    // opened.
    std::string name = base::to_utf8_lossy(raw);
    if (name.starts_with('.')) continue;
    const fs::path instructions = folder / "INSTRUCTIONS.md";
    std::error_code file_error;
    const bool has = fs::is_regular_file(instructions, file_error);
    // has_instructions can be true with an empty summary, as for a file that holds nothing but
    // headings.
    entries.push_back({.name = std::move(name),
                       .summary = has ? read_instructions_summary(instructions).value_or("") : "",
                       .has_instructions = has});
  }
  ::closedir(listing);
  // readdir promises no order. Names compare by bytes, so "Zeta" comes before "alpha".
  std::ranges::stable_sort(entries, [](const auto& a, const auto& b) { return a.name < b.name; });
  return entries;
}

}  // namespace kestrune::commands::toolkit
