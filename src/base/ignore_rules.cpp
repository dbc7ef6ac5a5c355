#include "base/ignore_rules.h"

#include <fstream>
#include <sstream>

namespace kestrune::base {
namespace fs = std::filesystem;
namespace {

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
    // A leading "\#" or "\!" keeps its backslash, as git keeps it: the glob reads it as the
    // literal character, and like any backslash it ends the literal text git compares before the
    // first wildcard, so the stars of "\#**/h" follow a "#" and count as one star.
    if (line.starts_with('!')) {
      rule.negated = true;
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
