#include "base/ignore_rules.h"

#include <fstream>
#include <sstream>

namespace kestrune::base {

IgnoreRules IgnoreRules::parse(std::string_view text, std::filesystem::path base) {
  IgnoreRules rules;
  rules.base_ = std::move(base);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    // Trailing blanks go unless the last one is escaped.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
      if (line.size() >= 2 && line[line.size() - 2] == '\\') break;
      line.remove_suffix(1);
    }
    Rule rule;
    std::string pattern;
    if (line.starts_with('!')) {
      rule.negated = true;
      line.remove_prefix(1);
    } else if (line.starts_with("\\!") || line.starts_with("\\#")) {
      line.remove_prefix(1);
    }
    pattern = std::string(line);
    if (pattern.ends_with('/') && !pattern.ends_with("\\/")) {
      rule.dir_only = true;
      pattern.pop_back();
    }
    if (pattern.empty()) continue;
    rule.anchored = pattern.find('/') != std::string::npos;
    if (pattern.starts_with('/')) pattern.erase(0, 1);
    auto glob = GlobPattern::compile(pattern, GlobSyntax::Paths);
    if (!glob) continue;  // git passes over a pattern it cannot read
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
  const auto slash = text.rfind('/');
  const std::string_view name = slash == std::string::npos ? std::string_view(text) : std::string_view(text).substr(slash + 1);
  for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
    if (rule->dir_only && !is_dir) continue;
    if (rule->glob.matches(rule->anchored ? std::string_view(text) : name)) {
      return rule->negated ? IgnoreVerdict::Keep : IgnoreVerdict::Ignore;
    }
  }
  return IgnoreVerdict::None;
}

}  // namespace kestrune::base
