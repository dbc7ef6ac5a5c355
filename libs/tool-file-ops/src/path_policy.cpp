#include "tool_file_ops/path_policy.h"

#include <system_error>

#include "base/app_key_folders.h"
#include "base/real_path.h"
#include "base/utf8.h"

namespace tool_file_ops {
namespace fs = std::filesystem;
using tool_error::ToolError;

namespace {

constexpr std::string_view kBuiltin[] = {"**/.env",      "**/.env.*", "**/credentials*", "**/*.pem",   "**/*.key",
                                         "**/id_rsa*",   "**/id_ed25519*", "**/.ssh/**", "**/secrets*"};

ToolError outside(std::string_view input) {
  return ToolError::permission_denied("Path '" + std::string(input) + "' is outside allowed directories");
}

}  // namespace

std::expected<fs::path, std::string> link_target(const fs::path& path) {
  fs::path current = path;
  // A dangling link names where a write through it would land; follow the chain by hand.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(current, error))) return current;
    const fs::path next = fs::read_symlink(current, error);
    if (error) return std::unexpected(error.message());
    auto resolved = kestrune::base::resolve_with_symlinks(next.is_absolute() ? next : current.parent_path() / next);
    if (!resolved) return std::unexpected(resolved.error());
    current = *resolved;
  }
  return std::unexpected(std::string("Too many levels of symbolic links"));
}

std::span<const std::string_view> builtin_denied_patterns() { return kBuiltin; }

std::string display_text(const fs::path& path) { return kestrune::base::to_utf8_lossy(path.native()); }

fs::path normalize_lexically(std::string_view absolute) {
  std::vector<std::string_view> kept;
  bool rooted = absolute.starts_with('/');
  std::size_t start = 0;
  while (start <= absolute.size()) {
    auto end = absolute.find('/', start);
    if (end == std::string_view::npos) end = absolute.size();
    const std::string_view part = absolute.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // The root counts as a component, so "/.." leaves nothing at all.
      if (!kept.empty()) kept.pop_back();
      else rooted = false;
      continue;
    }
    kept.push_back(part);
  }
  std::string text = rooted ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) text += '/';
    text += kept[i];
  }
  return fs::path(text);
}

tool_error::ToolResult<PathPolicy> PathPolicy::create(const std::vector<std::string>& allowed_paths,
                                                      const std::vector<std::string>& denied_patterns) {
  PathPolicy policy;
  for (const auto& allowed : allowed_paths) {
    std::error_code ignored;
    fs::create_directories(allowed, ignored);
    std::error_code error;
    auto real = fs::canonical(allowed, error);
    if (error)
      return std::unexpected(ToolError::invalid_input("Invalid allowed path '" + allowed + "': " + error.message()));
    policy.roots_.push_back(std::move(real));
  }
  for (const auto& text : denied_patterns) {
    auto glob = kestrune::base::GlobPattern::compile(text, kestrune::base::GlobSyntax::Toolkit);
    if (!glob) return std::unexpected(ToolError::invalid_input("Invalid denied pattern '" + text + "': " + glob.error()));
    policy.denied_.push_back(std::move(*glob));
  }
  for (auto text : kBuiltin)
    policy.denied_.push_back(*kestrune::base::GlobPattern::compile(text, kestrune::base::GlobSyntax::Toolkit));
  return policy;
}

tool_error::ToolResult<void> PathPolicy::check_root(const fs::path& path, std::string_view input) const {
  if (path.empty() || path.is_relative()) return std::unexpected(outside(input));
  for (const auto& root : roots_)
    if (kestrune::base::path_inside(path, root)) return {};
  return std::unexpected(outside(input));
}

tool_error::ToolResult<void> PathPolicy::check_patterns(const fs::path& path, std::string_view input) const {
  return check_pattern_text(path.native(), input);
}

tool_error::ToolResult<void> PathPolicy::check_pattern_text(std::string_view path, std::string_view input) const {
  const std::string lossy = kestrune::base::is_valid_utf8(path) ? std::string() : kestrune::base::to_utf8_lossy(path);
  const std::string_view text = lossy.empty() ? path : std::string_view(lossy);
  // The program's own key folders are out of reach whatever the roots.
  if (kestrune::base::in_app_key_folder(fs::path(std::string(path)))) return std::unexpected(outside(input));
  for (const auto& pattern : denied_)
    if (pattern.matches(text))
      return std::unexpected(ToolError::permission_denied("Path '" + std::string(input) + "' matches denied pattern '" +
                                                          pattern.text() + "'"));
  return {};
}

tool_error::ToolResult<fs::path> PathPolicy::resolve_path(std::string_view input) const {
  // The system reads a path up to its first NUL: what was checked would not be what is opened.
  if (input.find('\0') != std::string_view::npos) return std::unexpected(outside(input));
  std::string absolute(input);
  if (!input.starts_with('/')) {
    std::error_code error;
    const auto cwd = fs::current_path(error);
    if (error) return std::unexpected(ToolError::internal("Failed to get cwd: " + error.message()));
    std::string folder = cwd.native();
    if (!folder.ends_with('/')) folder += '/';
    absolute = folder + absolute;
  }
  const fs::path normalized = normalize_lexically(absolute);
  if (normalized.empty() || normalized.is_relative()) return std::unexpected(outside(input));

  // The folders with their links resolved; the last component stays itself. Roots are real
  // paths, so the root test is made on this form; the patterns see both forms.
  fs::path located = normalized;
  if (normalized != normalized.root_path()) {
    auto folder = kestrune::base::resolve_with_symlinks(normalized.parent_path());
    if (!folder) return std::unexpected(outside(input));
    located = *folder / normalized.filename();
  }
  if (auto checked = check_root(located, input); !checked) return std::unexpected(checked.error());
  if (auto checked = check_patterns(normalized, input); !checked) return std::unexpected(checked.error());
  if (auto checked = check_patterns(located, input); !checked) return std::unexpected(checked.error());
  if (auto target = link_target(located); !target) {
    return std::unexpected(outside(input));
  } else if (*target != located) {
    if (auto checked = check_root(*target, input); !checked) return std::unexpected(checked.error());
    if (auto checked = check_patterns(*target, input); !checked) return std::unexpected(checked.error());
  }
  return located;
}

}  // namespace tool_file_ops
