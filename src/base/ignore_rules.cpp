#include "base/ignore_rules.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kestrune::base {
namespace fs = std::filesystem;
namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::optional<fs::path> home() {
  const char* h = std::getenv("HOME");
  if (h == nullptr || *h == '\0') return std::nullopt;
  return fs::path(h);
}

fs::path xdg_config() {
  const char* x = std::getenv("XDG_CONFIG_HOME");
  if (x != nullptr && *x != '\0') return fs::path(x);
  if (auto h = home()) return *h / ".config";
  return {};
}

// core.excludesFile from one git config file, if set there.
std::optional<std::string> excludes_setting(const fs::path& config) {
  std::ifstream in(config);
  if (!in) return std::nullopt;
  std::optional<std::string> value;
  std::string line;
  bool in_core = false;
  while (std::getline(in, line)) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    std::string_view l(line);
    l.remove_prefix(first);
    if (l.starts_with('#') || l.starts_with(';')) continue;
    if (l.starts_with('[')) {
      const auto close = l.find(']');
      in_core = close != std::string_view::npos && lower(std::string(l.substr(1, close - 1))) == "core";
      continue;
    }
    if (!in_core) continue;
    const auto eq = l.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key(l.substr(0, eq));
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    if (lower(key) != "excludesfile") continue;
    std::string v(l.substr(eq + 1));
    const auto begin = v.find_first_not_of(" \t");
    v = begin == std::string::npos ? "" : v.substr(begin);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.pop_back();
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    value = v;  // a later setting wins
  }
  return value;
}

// git strips trailing spaces, and only spaces (a tab stays part of the pattern); a space after a
// backslash is escaped and stays, with everything before it.
std::string_view without_trailing_spaces(std::string_view line) {
  std::size_t keep = line.size();
  bool in_spaces = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ') {
      if (!in_spaces) keep = i;
      in_spaces = true;
      continue;
    }
    if (line[i] == '\\' && ++i == line.size()) return line;  // a final backslash: nothing to strip
    in_spaces = false;
  }
  return in_spaces ? line.substr(0, keep) : line;
}

}  // namespace

fs::path global_excludes_file() {
  std::optional<std::string> setting;
  const fs::path xdg = xdg_config();
  if (!xdg.empty()) {
    if (auto v = excludes_setting(xdg / "git" / "config")) setting = v;
  }
  if (auto h = home()) {
    if (auto v = excludes_setting(*h / ".gitconfig")) setting = v;
  }
  if (setting && !setting->empty()) {
    if (setting->starts_with("~/")) {
      if (auto h = home()) return *h / setting->substr(2);
    }
    return fs::path(*setting);
  }
  if (xdg.empty()) return {};
  return xdg / "git" / "ignore";
}


IgnoreRules IgnoreRules::parse(std::string_view text, std::filesystem::path base) {
  IgnoreRules rules;
  rules.base_ = std::move(base);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    line = without_trailing_spaces(line);
    Rule rule;
    std::string pattern;
    if (line.starts_with('!')) {
      rule.negated = true;
      line.remove_prefix(1);
    } else if (line.starts_with("\\!") || line.starts_with("\\#")) {
      line.remove_prefix(1);
    }
    pattern = std::string(line);
    if (pattern.ends_with('/')) {
      rule.dir_only = true;
      pattern.pop_back();
    }
    if (pattern.empty()) continue;
    rule.anchored = pattern.find('/') != std::string::npos;
    if (pattern.starts_with('/')) pattern.erase(0, 1);
    auto glob = GlobPattern::compile(pattern, GlobSyntax::Paths);
    if (!glob) continue;  // git never matches a pattern it cannot read (an unclosed set, an unknown class)
    rule.glob = std::move(*glob);
    rules.rules_.push_back(std::move(rule));
  }
  return rules;
}

std::optional<IgnoreRules> IgnoreRules::read(const std::filesystem::path& file, std::filesystem::path base) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return parse(text.str(), std::move(base));
}

IgnoreVerdict IgnoreRules::match(const std::filesystem::path& path, bool is_dir) const {
  if (rules_.empty()) return IgnoreVerdict::None;
  const std::filesystem::path relative = path.lexically_relative(base_);
  const std::string text = relative.generic_string();
  if (text.empty() || text == "." || text.starts_with("../") || text == "..") return IgnoreVerdict::None;
  return match_relative(text, is_dir);
}

IgnoreVerdict IgnoreRules::match_text(std::string_view path, bool is_dir) const {
  if (rules_.empty()) return IgnoreVerdict::None;
  const std::string& base = base_.native();
  const std::size_t base_length = base.ends_with('/') ? base.size() - 1 : base.size();
  if (path.size() <= base_length + 1 || !path.starts_with(std::string_view(base).substr(0, base_length)) ||
      path[base_length] != '/')
    return IgnoreVerdict::None;
  return match_relative(path.substr(base_length + 1), is_dir);
}

IgnoreVerdict IgnoreRules::match_relative(std::string_view text, bool is_dir) const {
  const auto slash = text.rfind('/');
  const std::string_view name = slash == std::string::npos ? text : text.substr(slash + 1);
  for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
    if (rule->dir_only && !is_dir) continue;
    if (rule->glob.matches(rule->anchored ? text : name)) {
      return rule->negated ? IgnoreVerdict::Keep : IgnoreVerdict::Ignore;
    }
  }
  return IgnoreVerdict::None;
}

}  // namespace kestrune::base
