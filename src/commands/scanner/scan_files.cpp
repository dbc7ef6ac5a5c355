/*
 * Picks the files to scan and names them for display. collect_scan_files walks the folder, drops
 * what collected() rejects by extension or bare name, and sorts the rest with walk_order so that
 * results come in a repeatable order. Matching works on lower-cased ASCII, so the two name tables
 * must hold lower-case entries. display_path later cuts the root off a path, component by
 * component.
 */
#include "commands/scanner/scan_files.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/utf8.h"
#include "ingest/walk/folder_walk.h"

namespace kestrune::commands::scanner {
namespace {

constexpr std::array<std::string_view, 40> kWalkExtensions = {
    "c",    "h",    "rs",   "ts",   "js",   "py",   "go",     "cc",     "hh",      "kt",
    "rb",   "sh",   "md",   "tsx",  "jsx",  "cpp",  "cxx",    "hpp",    "zig",     "php",
    "css",  "vue",  "yml",  "sql",  "gql",  "zsh",  "mdx",    "txt",    "java",    "scss",
    "less", "html", "json", "toml", "yaml", "bash", "swift",  "svelte", "graphql", "makefile"};
constexpr std::array<std::string_view, 3> kBareNames = {"makefile", "rakefile", "dockerfile"};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool collected(const std::filesystem::path& file) {
  const std::string ext = lower_extension(file);
  // A non-empty extension decides alone: "build.dockerfile" is kept, and "Makefile.bak" is dropped
  // without a look at kBareNames.
  if (!ext.empty()) return ext == "dockerfile" || std::ranges::find(kWalkExtensions, ext) != kWalkExtensions.end();
  const std::string name = ascii_lower(file.filename().native());
  return std::ranges::find(kBareNames, name) != kBareNames.end();
}

// path::compare goes component by component, each by bytes: "a/b" before "a-b". The walk's
// paths all begin with the folder as given and continue with names joined by single '/', so that
// order is the bytes' order with '/' below every other byte, found without splitting the paths.
bool walk_order(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::string& x = a.native();
  const std::string& y = b.native();
  const auto [i, j] = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
  // This test comes first because equal paths reach both ends at once, and a sort order must
  // answer false for them.
  if (j == y.end()) return false;
  if (i == x.end()) return true;
  // For "a/b" and "a-b" the first difference is '/' against '-', ranks 0 and 46, so "a/b" comes
  // first. The unsigned cast puts bytes from 0x80 up after ASCII, whatever the sign of char.
  const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
  return rank(*i) < rank(*j);
}

}  // namespace

std::string lower_extension(const std::filesystem::path& file) {
  const std::string name = file.filename().native();
  if (name == "..") return {};
  const auto dot = name.rfind('.');
  // A dot at position 0 marks a hidden name, not an extension. A name ending in a dot, such as
  // "notes.", also comes out empty, through the empty substr.
  if (dot == std::string::npos || dot == 0) return {};
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  if (!base::is_valid_utf8(ext)) return {};
  return ascii_lower(ext);
}

std::vector<std::filesystem::path> collect_scan_files(const std::filesystem::path& root) {
  auto files = ingest::walk::walk_files(root, {.max_depth = 50});
  std::erase_if(files, [](const std::filesystem::path& f) { return !collected(f); });
  std::ranges::sort(files, walk_order);
  return files;
}

std::string display_path(const std::filesystem::path& file, const std::filesystem::path& root) {
  auto f = file.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    // Iterating "/w/src/" ends with an empty component that the file's path lacks at that place.
    // Stopping there leaves f on the next name, so "/w/src/a.c" still becomes "a.c".
    if (r->empty() && std::next(r) == root.end()) break;  // a root given with a trailing '/'
    if (f == file.end() || *f != *r) return base::to_utf8_lossy(file.native());
  }
  std::filesystem::path rest;
  for (; f != file.end(); ++f) rest /= *f;
  return base::to_utf8_lossy(rest.native());
}

}  // namespace kestrune::commands::scanner
