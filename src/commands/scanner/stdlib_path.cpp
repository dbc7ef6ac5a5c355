/*
 * Resolves candidate locations to the first one that exists as a folder. detect_stdlib_path tries
 * them in the order given; match expands a leading "~/" and tests a plain path directly, while
 * match_wildcard lists the parent folder to fill in a '*'. File system errors count as no match,
 * so a bad candidate just leads on to the next.
 */
#include "commands/scanner/stdlib_path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/utf8.h"
#include "platform/paths.h"

namespace kestrune::commands::scanner {
namespace {

namespace fs = std::filesystem;

bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);  // links followed
}

std::optional<fs::path> match_wildcard(const std::string& expanded) {
  const auto star = expanded.find('*');
  std::string prefix = expanded.substr(0, star);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  std::string_view suffix = std::string_view(expanded).substr(star + 1);
  while (!suffix.empty() && suffix.front() == '/') suffix.remove_prefix(1);

  const fs::path prefix_path(prefix);
  const fs::path last = prefix_path.filename();
  // A pattern such as "python*" has no parent folder to list, so it matches nothing.
  if (prefix.empty() || last.empty() || !prefix_path.has_parent_path()) return std::nullopt;
  const std::string& name_prefix = last.native();
  if (name_prefix == "." || name_prefix == ".." || !base::is_valid_utf8(name_prefix)) return std::nullopt;
  const fs::path folder = prefix_path.parent_path();

  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return std::nullopt;
  std::vector<fs::path> kept;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    // A listing that fails partway still uses the matches found so far.
    if (error) break;
    const std::string name = it->path().filename().native();
    if (!base::is_valid_utf8(name) || !name.starts_with(name_prefix)) continue;
    fs::path candidate = folder / name;
    // Appending an empty path would leave a trailing '/' on the result.
    if (!suffix.empty()) candidate /= fs::path(std::string(suffix));
    if (is_folder(candidate)) kept.push_back(std::move(candidate));
  }
  if (kept.empty()) return std::nullopt;
  // The comparison is by bytes, not by version number: "python3.9" ranks above "python3.11"
  // because '9' is above '1'.
  return *std::ranges::max_element(kept, [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
}

std::optional<fs::path> match(const std::string& candidate) {
  std::string expanded = candidate;
  // Just the "~/" form is expanded; "~" alone or "~name/lib" is taken literally.
  if (candidate.size() >= 2 && candidate.starts_with("~/")) expanded = platform::home_dir() + "/" + candidate.substr(2);
  if (expanded.find('*') == std::string::npos) {
    if (is_folder(expanded)) return fs::path(expanded);
    return std::nullopt;
  }
  return match_wildcard(expanded);
}

}  // namespace

std::optional<std::string> detect_stdlib_path(const DetectStdlibPathArgs& args) {
  for (const auto& candidate : args.candidates)
    if (auto found = match(candidate)) return base::to_utf8_lossy(found->native());
  return std::nullopt;
}

}  // namespace kestrune::commands::scanner
