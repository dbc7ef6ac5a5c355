#include "commands/scanner/joined_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/utf8.h"
#include "commands/scanner/file_blocks.h"
#include "commands/scanner/read_text.h"
#include "commands/scanner/scan_files.h"
#include "commands/scanner/scanners.h"

namespace kestrune::commands::scanner {
namespace {

constexpr std::size_t kFilesPerBlock = 32;
constexpr std::string_view kFenceEnd = "\n```\n\n";

// Each file's place in the joined text is fixed from the sizes the files have before any is read,
// so every file is read once, straight into that place. A file whose size changed meanwhile, or
// that turns out not to be UTF-8, leaves a gap that one closing copy removes.
struct Section {
  std::string shown;
  std::string_view language;
  std::size_t offset = 0;  // of the heading in the joined text
  std::size_t size = 0;    // the file's size before reading
  bool sized = false;
  enum class Read { InPlace, Elsewhere, Skipped } read = Read::Skipped;
  std::string elsewhere;  // the text of a file whose size changed
  std::uint64_t lines = 0;

  std::size_t heading_size() const { return 3 + shown.size() + 5 + language.size() + 1; }
  std::size_t span() const { return heading_size() + size + kFenceEnd.size(); }
};

char* put(char* out, std::string_view text) { return static_cast<char*>(std::memcpy(out, text.data(), text.size())) + text.size(); }

void write_heading(char* out, const Section& s) {
  out = put(out, "## ");
  out = put(out, s.shown);
  out = put(out, "\n\n```");
  out = put(out, s.language);
  put(out, "\n");
}

void describe_files(const std::vector<std::filesystem::path>& files,
                    const std::function<std::string(const std::filesystem::path&)>& shown,
                    std::vector<Section>& sections) {
  for_each_block(files.size(), kFilesPerBlock, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      Section& s = sections[i];
      s.shown = shown(files[i]);
      s.language = language_for_extension(lower_extension(files[i]));
      struct stat info {};
      s.sized = ::stat(files[i].c_str(), &info) == 0 && info.st_size >= 0;
      s.size = s.sized ? static_cast<std::size_t>(info.st_size) : 0;
    }
  });
}

void read_section(const std::filesystem::path& file, Section& s, char* joined) {
  char* const text = joined + s.offset + s.heading_size();
  if (s.sized && read_exactly(file, text, s.size)) {
    const std::string_view read(text, s.size);
    if (!base::is_valid_utf8(read)) return;
    write_heading(joined + s.offset, s);
    put(text + s.size, kFenceEnd);
    s.lines = count_lines(read);
    s.read = Section::Read::InPlace;
    return;
  }
  if (!read_file_into(file, s.elsewhere) || !base::is_valid_utf8(s.elsewhere)) return;
  s.lines = count_lines(s.elsewhere);
  s.read = Section::Read::Elsewhere;
}

// The joined text without the gaps, when there are any.
std::string close_gaps(std::string joined, const std::vector<Section>& sections) {
  if (std::ranges::all_of(sections, [](const Section& s) { return s.read == Section::Read::InPlace; })) return joined;
  std::string closed;
  std::size_t size = 0;
  for (const Section& s : sections) {
    if (s.read == Section::Read::InPlace) size += s.span();
    if (s.read == Section::Read::Elsewhere) size += s.heading_size() + s.elsewhere.size() + kFenceEnd.size();
  }
  closed.reserve(size);
  for (const Section& s : sections) {
    if (s.read == Section::Read::InPlace) {
      closed.append(joined, s.offset, s.span());
    } else if (s.read == Section::Read::Elsewhere) {
      closed.append("## ").append(s.shown).append("\n\n```").append(s.language).append("\n");
      closed.append(s.elsewhere).append(kFenceEnd);
    }
  }
  return closed;
}

}  // namespace

std::uint64_t count_lines(std::string_view text) {
  const auto n = static_cast<std::uint64_t>(std::ranges::count(text, '\n'));
  return n + (!text.empty() && text.back() != '\n');
}

JoinedText join_files(const std::vector<std::filesystem::path>& files,
                      const std::function<std::string(const std::filesystem::path&)>& shown) {
  std::vector<Section> sections(files.size());
  describe_files(files, shown, sections);
  std::size_t size = 0;
  for (Section& s : sections) {
    s.offset = size;
    size += s.span();
  }
  std::string joined;
  joined.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });  // every byte is written below or dropped
  for_each_block(files.size(), kFilesPerBlock, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) read_section(files[i], sections[i], joined.data());
  });

  JoinedText out;
  out.content = close_gaps(std::move(joined), sections);
  for (Section& s : sections) {
    if (s.read == Section::Read::Skipped) continue;
    const std::size_t bytes = s.read == Section::Read::InPlace ? s.size : s.elsewhere.size();
    out.total_bytes += bytes;
    out.total_lines += s.lines;
    out.files.push_back(
        {.path = std::move(s.shown), .language = std::string(s.language), .lines = s.lines, .bytes = bytes});
  }
  return out;
}

}  // namespace kestrune::commands::scanner
